; System services: drive allocation (1Ch), the filename parser (29h), country data
; (38h), IOCTL queries (44h), forced duplicates (46h), the allocation strategy (58h)
; and the memory arena that 48h/4Ah keep in memory.
        org 100h
        mov ah, 1Ch             ; drive C: allocation
        mov dl, 3
        push ds
        int 21h
        mov bl, [bx]            ; the media byte
        pop ds
        cmp al, 0FFh            ; AL: sectors per cluster, FFh for no such drive
        mov al, bl
        jne .drive
        mov al, 0
.drive: call hexb
        call space
        mov si, names           ; parse each name into the FCB and show it
.parse: cmp byte [si], 0
        je .parsed
        mov di, fcb
        mov ax, 2901h
        int 21h
        call hexb
        mov al, [fcb]
        call hexb
        mov dx, fcb+1
        mov cx, 11
        mov bx, 1
        mov ah, 40h
        int 21h
        call space
.skip:  lodsb                   ; on to the next name
        or al, al
        jnz .skip
        jmp .parse
.parsed:
        mov ax, 3800h           ; country: the date, time and decimal separators
        mov dx, country
        int 21h
        mov al, [country+11]
        call char
        mov al, [country+13]
        call char
        mov al, [country+9]
        call char
        mov al, [country+16]
        call hexb
        call space
        mov ax, 4406h           ; standard input: redirected from an empty file, at end
        xor bx, bx
        int 21h
        call hexb
        mov ax, 4407h
        mov bx, 1
        int 21h
        call hexb
        mov ax, 4408h           ; C: is not removable
        mov bl, 3
        int 21h
        call hexb
        mov ax, 4409h
        mov bl, 3
        int 21h
        mov al, dh
        call hexb
        call space
        mov ah, 3Ch             ; 46h: standard output into a file, and back
        xor cx, cx
        mov dx, fname
        int 21h
        mov [file], ax
        mov ah, 45h
        mov bx, 1
        int 21h
        mov [saved], ax
        mov ah, 46h
        mov bx, [file]
        mov cx, 1
        int 21h
        mov ah, 40h
        mov bx, 1
        mov cx, 5
        mov dx, hidden
        int 21h
        mov ah, 46h
        mov bx, [saved]
        mov cx, 1
        int 21h
        mov ah, 3Eh
        mov bx, [saved]
        int 21h
        mov ax, 4202h           ; the file holds the five bytes
        mov bx, [file]
        xor cx, cx
        xor dx, dx
        int 21h
        call hexb
        mov ah, 3Eh
        mov bx, [file]
        int 21h
        mov ah, 3Dh             ; written through a read-only handle: error 5
        mov al, 0
        mov dx, fname
        int 21h
        mov bx, ax
        mov ah, 40h
        mov cx, 1
        mov dx, hidden
        int 21h
        call hexb
        mov ah, 3Eh
        int 21h
        mov ah, 41h
        mov dx, fname
        int 21h
        call space
        mov ax, 5800h           ; strategy: first fit
        int 21h
        call hexb
        call space
        mov ah, 4Ah             ; shrink to 1000h paragraphs, take 100h more
        mov bx, 1000h
        int 21h
        mov ah, 48h
        mov bx, 100h
        int 21h
        mov bx, ax
        mov dx, cs
        sub ax, dx
        push ax
        mov al, ah
        call hexb
        pop ax
        call hexb
        dec bx                  ; its header: 'M' or 'Z', owner, size
        mov es, bx
        mov al, [es:0]
        call char
        mov ax, [es:1]
        mov dx, cs
        cmp ax, dx
        mov al, 'o'
        je .own
        mov al, 'x'
.own:   call char
        mov ax, [es:3]
        mov al, ah
        call hexb
        mov ax, cs              ; the program's own header
        dec ax
        mov es, ax
        mov al, [es:0]
        call char
        mov ax, [es:3]
        mov al, ah
        call hexb
        int 20h
space:  mov al, ' '
char:   push ax
        mov dl, al
        mov ah, 2
        int 21h
        pop ax
        ret
hexb:   push ax
        push cx
        mov ch, al
        mov cl, 4
        shr al, cl
        call dig
        mov al, ch
        and al, 0Fh
        call dig
        pop cx
        pop ax
        ret
dig:    push ax
        add al, '0'
        cmp al, '9'
        jbe .p
        add al, 7
.p:     mov dl, al
        mov ah, 2
        int 21h
        pop ax
        ret
names   db 'hello.asm', 0, '  c:*.txt', 0, 'toolongname.x', 0, 'a?b.c', 0, 'q:x', 0, 0
fname   db 'DOSSYS.TMP', 0
hidden  db 'hello'
file    dw 0
saved   dw 0
fcb     times 37 db 0
country times 40 db 0
