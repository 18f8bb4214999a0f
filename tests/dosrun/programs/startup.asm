; The state a .com program starts in: its own name at the end of the environment,
; one segment for everything, SP at FFFEh on a zero word, INT 20h at PSP:0000 and
; the PSP given by function 62h.
        org 100h
        mov bx, sp
        cmp bx, 0FFFEh
        jne bad
        cmp word [bx], 0
        jne bad
        mov ax, cs
        mov bx, ds
        cmp ax, bx
        jne bad
        mov bx, es
        cmp ax, bx
        jne bad
        mov bx, ss
        cmp ax, bx
        jne bad
        cmp word [0], 20CDh
        jne bad
        mov ah, 62h
        int 21h
        mov ax, cs
        cmp ax, bx
        jne bad
        mov es, [2Ch]           ; the environment: strings, an empty one, a count
        xor di, di
        xor al, al
        mov cx, 8000h
        cld
find:   repne scasb
        cmp byte [es:di], 0
        jne find
        add di, 3               ; past the empty string and the count of 1
        mov si, di
name:   mov dl, [es:si]
        test dl, dl
        jz named
        mov ah, 2
        int 21h
        inc si
        jmp name
named:  mov dx, ok
        mov ah, 9
        int 21h
        mov ax, 4C00h
        int 21h
bad:    mov dx, wrong
        mov ah, 9
        int 21h
        mov ax, 4C01h
        int 21h
ok      db ' ok', 13, 10, '$'
wrong   db 'wrong start', 13, 10, '$'
