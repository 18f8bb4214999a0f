; Console output: ROUNDS rounds of 1,000 numbered lines through INT 21h function 09h.
%ifndef ROUNDS
%define ROUNDS 1
%endif
org 100h
        mov bp, ROUNDS
round:  mov word [count], 1000
line:   mov dx, msg
        mov ah, 9
        int 21h
        ; count the five digits up
        mov bx, digits + 4
.carry: inc byte [bx]
        cmp byte [bx], '9'
        jbe .done
        mov byte [bx], '0'
        dec bx
        cmp bx, digits
        jae .carry
.done:  dec word [count]
        jnz line
        dec bp
        jnz round
        mov ax, 4C00h
        int 21h

count   dw 0
msg     db 'line '
digits  db '00000'
        db ' of the console output benchmark', 13, 10, '$'
