; Reads a line with AH=0Ah and prints it back with its length as the return code.
        org 100h
        mov dx, prompt
        mov ah, 09h
        int 21h
        mov dx, buffer
        mov ah, 0Ah
        int 21h
        mov dx, crlf
        mov ah, 09h
        int 21h
        mov bl, [buffer+1]
        xor bh, bh
        mov byte [buffer+2+bx], '$'
        mov dx, said
        mov ah, 09h
        int 21h
        mov dx, buffer+2
        int 21h
        mov dx, crlf
        int 21h
        mov al, [buffer+1]
        mov ah, 4Ch
        int 21h
prompt  db 'Name: $'
said    db 'You typed: $'
crlf    db 13, 10, '$'
buffer  db 20, 0
        times 22 db 0
