; A mixed program: string instructions (REP MOVSB/STOSW, REPE CMPSB, REPNE SCASB),
; MUL and DIV, near calls, and a DOS call each pass; ROUNDS rounds of 10,000 passes.
%ifndef ROUNDS
%define ROUNDS 1
%endif
org 100h
        cld
        push ds
        pop es
        mov bp, ROUNDS
round:  mov word [passes], 10000
pass:   mov si, buf1
        mov di, buf2
        mov cx, 200
        rep movsb
        mov di, buf3
        mov ax, 0E5E5h
        mov cx, 100
        rep stosw
        mov si, buf1
        mov di, buf2
        mov cx, 200
        repe cmpsb
        add [sum], cx
        mov di, buf1
        mov al, 77h
        mov cx, 200
        repne scasb
        add [sum], cx
        call arith
        call arith
        mov ah, 19h             ; current drive
        int 21h
        add byte [sum], al
        dec word [passes]
        jnz pass
        dec bp
        jnz round
        mov ax, [sum]
        call hex4
        mov ax, 4C00h
        int 21h

arith:  mov ax, [sum]
        mov bx, 1234
        mul bx
        mov cx, 7
        and dx, 3
        div cx
        add [sum], dx
        mov al, byte [sum]
        mov bl, 13
        mul bl
        add [sum], ax
        ret

hex4:   mov cx, 4
.digit: rol ax, 1
        rol ax, 1
        rol ax, 1
        rol ax, 1
        push ax
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .out
        add al, 7
.out:   mov dl, al
        mov ah, 2
        int 21h
        pop ax
        loop .digit
        mov dl, 13
        mov ah, 2
        int 21h
        mov dl, 10
        int 21h
        ret

passes  dw 0
sum     dw 0
buf1    times 199 db 1
        db 77h
buf2    times 200 db 0
buf3    times 200 db 0
