; Coprocessor cases whose results are exact in any arithmetic: integer loads and
; stores of each size, sums, products and quotients of small integers, square roots
; of perfect squares, comparisons, BCD, and the probe. Results in hex as in fpu.asm.
        cpu 8086
        org 100h
        mov word [res], 5A5Ah
        fninit
        fnstsw [res]
        mov cx, 2
        call show
        fild word [a]           ; -1234
        fistp dword [res]
        mov cx, 4
        call show
        fild dword [b]          ; 123456789
        fistp qword [res]
        mov cx, 8
        call show
        fild qword [c]
        fistp qword [res]
        mov cx, 8
        call show
        fild word [seven]
        fiadd word [five]       ; 12
        fimul word [seven]      ; 84
        fisub word [five]       ; 79
        fistp word [res]
        mov cx, 2
        call show
        fild word [twelve]
        fidiv word [four]       ; 3
        fld st0
        fmul st0, st1           ; 9
        faddp st1, st0          ; 12
        fchs
        fistp word [res]        ; -12
        mov cx, 2
        call show
        fild word [sq]          ; 144
        fsqrt
        fistp word [res]
        mov cx, 2
        call show
        fild word [sq]
        fsqrt
        fstp dword [res]        ; 12.0
        mov cx, 4
        call show
        fld1
        fldz
        fxch
        fstp qword [res]        ; 1.0
        mov cx, 8
        call show
        fstp dword [res]        ; 0.0
        mov cx, 4
        call show
; FCOM of 5 with 7, 5 and 4: C3 and C0 (as FSTSW and SAHF would see them)
        mov si, cmps
        mov bp, 3
cmp1:   fninit
        fild word [five]
        ficom word [si]
        fnstsw [res]
        and word [res], 4500h
        mov cx, 2
        call show
        add si, 2
        dec bp
        jnz cmp1
        fninit
        fild word [big]
        fbstp [res]
        mov cx, 10
        call show
        mov ax, 4C00h
        int 21h

; prints CX bytes at [res], last first, and a space
show:   mov bx, res
showAt: push si
        mov si, bx
        add si, cx
nextb:  dec si
        mov al, [si]
        push ax
        shr al, 1
        shr al, 1
        shr al, 1
        shr al, 1
        call digit
        pop ax
        and al, 0Fh
        call digit
        loop nextb
        mov dl, ' '
        mov ah, 02h
        int 21h
        pop si
        ret
digit:  add al, '0'
        cmp al, '9'
        jbe .print
        add al, 7
.print: mov dl, al
        mov ah, 02h
        int 21h
        ret


a       dw -1234
b       dd 123456789
c       dq -9876543210
seven   dw 7
five    dw 5
four    dw 4
twelve  dw 12
sq      dw 144
big     dw 9999
cmps    dw 7, 5, 4
res     times 16 db 0
