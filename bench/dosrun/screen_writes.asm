; Direct video memory: ROUNDS rounds of 100 full screens written cell by cell at B800h
; (MOV and STOSW), then a line of output.
%ifndef ROUNDS
%define ROUNDS 1
%endif
org 100h
        cld
        mov ax, 0B800h
        mov es, ax
        mov bp, ROUNDS
round:  mov dx, 100
screen: xor di, di
        mov cx, 1000
        mov ax, 1F41h
.cell:  stosw
        mov [es:di], ax
        add di, 2
        inc al
        loop .cell
        dec dx
        jnz screen
        dec bp
        jnz round
        mov dx, msg
        mov ah, 9
        int 21h
        mov ax, 4C00h
        int 21h
msg     db 'done', 13, 10, '$'
