; Creates a file, reads it back under another spelling of its name, fails to reach
; outside drive C:, deletes the file.
        org 100h
        mov dx, name1
        xor cx, cx
        mov ah, 3Ch
        int 21h
        jc fail
        mov bx, ax
        mov dx, text
        mov cx, textlen
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        mov dx, name2           ; the same file, other letter case
        mov ax, 3D00h
        int 21h
        jc fail
        mov bx, ax
        mov dx, buffer
        mov cx, 64
        mov ah, 3Fh
        int 21h
        jc fail
        mov si, ax
        mov byte [buffer+si], '$'
        mov ah, 3Eh
        int 21h
        mov dx, buffer
        mov ah, 09h
        int 21h
        mov dx, outside
        mov ax, 3D00h
        int 21h
        jnc fail                ; nothing lies above drive C:'s root
        mov dx, name2
        mov ah, 41h
        int 21h
        jc fail
        mov dx, okmsg
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov dx, failmsg
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h
name1   db 'Notes.Tmp', 0
name2   db 'NOTES.TMP', 0
outside db '..\OUTSIDE.TXT', 0
text    db 'file data', 13, 10
textlen equ $ - text
okmsg   db 'ok', 13, 10, '$'
failmsg db 'failed', 13, 10, '$'
buffer  times 70 db 0
