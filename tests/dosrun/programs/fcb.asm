; The FCB file services: create, sequential writes, close, open, size, random read,
; random block read, search, rename and delete, each result shown.
        org 100h
        mov si, name1           ; the FCB from a file name
        mov di, fcb
        mov ax, 2900h
        int 21h
        mov ah, 16h             ; create
        mov dx, fcb
        int 21h
        call hexb
        mov word [fcb+0Eh], 8   ; records of 8 bytes
        mov ah, 1Ah
        mov dx, buffer
        int 21h
        mov cx, 3               ; three records: AAAAAAAA BBBBBBBB CCCCCCCC
        mov al, 'A'
.w:     push cx
        mov di, buffer
        mov cx, 8
        rep stosb
        push ax
        mov ah, 15h
        mov dx, fcb
        int 21h
        call hexb
        pop ax
        inc al
        pop cx
        loop .w
        mov ah, 10h             ; close
        mov dx, fcb
        int 21h
        call hexb
        call space
        mov ah, 0Fh             ; open again: record size back to 128, size 24
        mov dx, fcb
        int 21h
        call hexb
        mov al, [fcb+10h]
        call hexb
        mov word [fcb+0Eh], 8
        mov ah, 23h             ; size in records
        mov dx, fcb
        int 21h
        call hexb
        mov al, [fcb+21h]
        call hexb
        call space
        mov word [fcb+21h], 1   ; random read of record 1
        mov word [fcb+23h], 0
        mov ah, 21h
        mov dx, fcb
        int 21h
        call hexb
        call show8
        mov word [fcb+21h], 1   ; a block of 5 records from record 1: two there
        mov cx, 5
        mov ah, 27h
        mov dx, fcb
        int 21h
        call hexb               ; (CX, the records read, is left out: DOSBox gives 5)
        mov al, [fcb+21h]
        call hexb
        call show8
        mov ah, 14h             ; sequential read at the end: nothing
        mov dx, fcb
        int 21h
        call hexb
        mov ah, 10h
        mov dx, fcb
        int 21h
        call space
        mov si, name2           ; search for FCB?EST.*
        mov di, pattern
        mov ax, 2900h
        int 21h
        mov ah, 11h
        mov dx, pattern
        int 21h
        call hexb
        mov dx, buffer+1
        mov cx, 11
        mov bx, 1
        mov ah, 40h
        int 21h
        mov ah, 12h
        mov dx, pattern
        int 21h
        call hexb
        call space
        mov si, name3           ; rename to FCBNEW.DAT, then delete it
        mov di, fcb+10h
        mov ax, 2900h
        int 21h
        mov ah, 17h
        mov dx, fcb
        int 21h
        call hexb
        mov si, name3
        mov di, fcb
        mov ax, 2900h
        int 21h
        mov ah, 13h
        mov dx, fcb
        int 21h
        call hexb
        mov ah, 13h             ; gone now
        mov dx, fcb
        int 21h
        call hexb
        int 20h
show8:  mov dx, buffer
        mov cx, 8
        mov bx, 1
        mov ah, 40h
        int 21h
        ret
space:  mov dl, ' '
        mov ah, 2
        int 21h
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
name1   db 'FCBTEST.DAT', 0
name2   db 'FCB?EST.*', 0
name3   db 'FCBNEW.DAT', 0
fcb     times 40 db 0
pattern times 40 db 0
buffer  times 64 db 0
