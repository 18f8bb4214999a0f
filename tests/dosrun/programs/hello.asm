; Prints a greeting through INT 21h AH=09h and ends with return code 3.
        org 100h
        mov dx, msg
        mov ah, 09h
        int 21h
        mov ax, 4C03h
        int 21h
msg     db 'Hello, world!', 13, 10, '$'
