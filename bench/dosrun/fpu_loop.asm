; Coprocessor-bound: ROUNDS rounds of a million passes through eight register-form
; FADD and FMUL instructions and a LOOP, then the sum as four hex digits (its low
; word), so that two runs can be seen to have done the same work.
%ifndef ROUNDS
%define ROUNDS 1
%endif
        cpu 8086
org 100h
        fninit
        fld1                    ; ST2: the factor, 1
        fld dword [half]        ; ST1: the step, 0.5
        fldz                    ; ST0: the sum
        mov bp, ROUNDS
round:  mov cx, 1000
outer:  push cx
        mov cx, 1000
inner:  fadd st0, st1
        fmul st0, st2
        fadd st0, st1
        fmul st0, st2
        fadd st0, st1
        fmul st0, st2
        fadd st0, st1
        fmul st0, st2
        loop inner
        pop cx
        loop outer
        dec bp
        jnz round
        fistp dword [sum]
        mov ax, [sum]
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

half    dd 0.5
sum     dd 0
