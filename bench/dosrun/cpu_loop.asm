; CPU-bound: ROUNDS rounds of a million passes through a loop of arithmetic, memory and
; string instructions (about 9 million instructions a round), then the registers'
; checksum as four hex digits, so that two runs can be seen to have done the same work.
%ifndef ROUNDS
%define ROUNDS 1
%endif
org 100h
        mov bp, ROUNDS
round:  mov cx, 1000
outer:  push cx
        mov cx, 1000
inner:  add ax, bx
        xor dx, ax
        mov [data], ax
        inc word [data+2]
        mov si, data
        lodsw
        adc bx, 3
        shl dx, 1
        loop inner
        pop cx
        loop outer
        dec bp
        jnz round
        add ax, dx
        add ax, [data+2]
        call hex4
        mov ax, 4C00h
        int 21h

; prints AX as four hex digits and a line break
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

data    dw 0, 0
