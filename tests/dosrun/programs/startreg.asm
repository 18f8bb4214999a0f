; Prints the registers a program starts with (segments and DX as distances from CS), AH=30h's answer and the two FCBs that
; DOS fills from the command tail at 5Ch and 6Ch.
org 100h
        push sp
        pushf
        push di
        push si
        push bp
        push dx
        push cx
        push bx
        push ax
        push ss
        push es
        push ds
        mov cx, 12
        mov si, relative
.r:     pop ax
        cmp byte [si], 0        ; segments and DX as distances from CS
        je .abs
        mov bx, cs
        sub ax, bx
.abs:   inc si
        call hex
        loop .r
        mov ah, 30h
        mov al, 0
        int 21h
        call hex
        mov ax, bx
        call hex
        mov ax, cx
        call hex
        ; FCB drive bytes and names at 5Ch/6Ch
        mov si, 5Ch
        mov cx, 12
.f:     lodsb
        call hexb
        loop .f
        mov si, 6Ch
        mov cx, 12
.g:     lodsb
        call hexb
        loop .g
        int 20h
hex:    push ax
        mov al, ah
        call hexb
        pop ax
        call hexb
        mov dl, ' '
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
relative db 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0
