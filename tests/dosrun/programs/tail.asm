; Prints the command tail between brackets.
        org 100h
        mov dl, '['
        mov ah, 02h
        int 21h
        mov si, 81h
        mov cl, [80h]
        xor ch, ch
        jcxz done
next:   lodsb
        mov dl, al
        int 21h
        loop next
done:   mov dl, ']'
        int 21h
        mov dl, 13
        int 21h
        mov dl, 10
        int 21h
        mov ax, 4C00h
        int 21h
