; Runs CHILD.COM with AH=4Bh after giving back the memory it does not need, then shows
; the child's return code from AH=4Dh and that its own data is still there; the file
; the child left open was closed at its end, so the next file gets handle 5 again.
        org 100h
        mov sp, stack_top
        mov ah, 4Ah
        mov bx, (stack_top - $$ + 256 + 15) / 16
        int 21h
        mov [block+4], cs       ; the command tail's segment
        mov ah, 4Bh
        mov al, 0
        mov dx, child
        mov bx, block
        int 21h
        jc failed
        mov ax, cs
        mov ds, ax
        mov es, ax
        mov ah, 4Dh
        int 21h
        add al, '0'
        mov [code], al
        mov dx, done
        mov ah, 9
        int 21h
        mov ah, 3Ch
        xor cx, cx
        mov dx, next
        int 21h
        mov bx, ax
        add al, '0'
        mov dl, al
        mov ah, 2
        int 21h
        mov ah, 3Eh
        int 21h
        mov ah, 41h
        mov dx, next
        int 21h
        mov ah, 41h
        mov dx, left
        int 21h
        int 20h
failed: add al, '0'
        mov dl, al
        mov ah, 2
        int 21h
        int 20h
child   db 'CHILD.COM', 0
next    db 'NEXT.TMP', 0
left    db 'LEFT.TMP', 0
tail    db 4, ' one', 13
block   dw 0, tail, 0, 0, 0, 0, 0
done    db 'parent again, child said '
code    db '?', 13, 10, '$'
        times 256 db 0
stack_top:
