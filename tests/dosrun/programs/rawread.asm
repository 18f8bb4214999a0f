; Reads standard input with AH=3Fh five bytes at a time and shows each piece with its
; length: redirected, the handle gives bytes as they are, CR LF included.
        org 100h
again:  mov ah, 3Fh
        xor bx, bx
        mov cx, 5
        mov dx, buffer
        int 21h
        jc done
        or ax, ax
        jz done
        push ax
        add al, '0'
        mov dl, al
        mov ah, 2
        int 21h
        mov dl, ':'
        int 21h
        pop cx
        mov ah, 40h
        mov bx, 1
        mov dx, buffer
        int 21h
        mov dl, '|'
        mov ah, 2
        int 21h
        jmp again
done:   int 20h
buffer  times 8 db 0
