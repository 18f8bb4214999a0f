; The child of parent.asm: prints its command tail, creates LEFT.TMP and leaves it
; open, and ends with return code 7.
        org 100h
        mov dl, '['
        mov ah, 2
        int 21h
        mov cl, [80h]
        xor ch, ch
        mov si, 81h
.n:     jcxz .e
        lodsb
        mov dl, al
        mov ah, 2
        int 21h
        dec cx
        jmp .n
.e:     mov dl, ']'
        int 21h
        mov ah, 3Ch
        xor cx, cx
        mov dx, left
        int 21h
        mov ax, 4C07h
        int 21h
left    db 'LEFT.TMP', 0
