; Reads three characters with AH=01h and prints each in brackets with AH=02h.
        org 100h
        mov cx, 3
next:   mov ah, 01h
        int 21h
        mov bl, al
        mov dl, '['
        mov ah, 02h
        int 21h
        mov dl, bl
        int 21h
        mov dl, ']'
        int 21h
        loop next
        mov dl, 13
        int 21h
        mov dl, 10
        int 21h
        int 20h
