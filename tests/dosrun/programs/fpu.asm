; Coprocessor results printed in hex, most significant byte first, one case a word:
; integer and real stores, rounding and precision control, special values, the
; stack's overflow and underflow, FPREM, FXAM and the FSAVE image.
        cpu 8086
        org 100h
; the probe: FNSTSW stores a zero status only where a coprocessor answers
        mov word [res], 5A5Ah
        fninit
        fnstsw [res]
        mov cx, 2
        call show
        fninit
; 3 + 4 as an integer
        fild word [three]
        fild word [four]
        faddp st1, st0
        fistp word [res]
        mov cx, 2
        call show
; 1/3 as a single, under each rounding mode
        mov si, modes
        mov bp, 4
rc:     fldcw [si]
        fld1
        fild word [three]
        fdivp st1, st0
        fstp dword [res]
        mov cx, 4
        call show
        add si, 2
        dec bp
        jnz rc
; 2.5 and -2.5 to integers under each rounding mode
        mov si, modes
        mov bp, 4
rci:    fldcw [si]
        fld dword [twohalf]
        fistp word [res]
        mov cx, 2
        call show
        fld dword [twohalf]
        fchs
        fistp word [res]
        mov cx, 2
        call show
        add si, 2
        dec bp
        jnz rci
; 1/3 as a double with 24-, 53- and 64-bit precision
        mov si, precisions
        mov bp, 3
pc:     fldcw [si]
        fld1
        fild word [three]
        fdivp st1, st0
        fstp qword [res]
        mov cx, 8
        call show
        add si, 2
        dec bp
        jnz pc
; 1/0, -1/0, 0/0 and sqrt(-1), each with its status word
        mov si, specials
        mov bp, 4
spc:    fninit
        call [si]
        fstp dword [res]
        mov cx, 4
        call show
        fnstsw [res]
        mov cx, 2
        call show
        add si, 2
        dec bp
        jnz spc
; -0, and a denormal's exception on load
        fninit
        fldz
        fchs
        fxam
        fnstsw [res]
        fstp dword [res+2]
        mov cx, 2
        call show
        mov cx, 4
        mov bx, res+2
        call showAt
        fld dword [tiny]
        fnstsw [res]
        fstp st0
        mov cx, 2
        call show
; nine pushes: the ninth overflows and leaves the indefinite on top
        fninit
        mov cx, 9
nine:   fld1
        loop nine
        fnstsw [res]
        mov cx, 2
        call show
        fstp dword [res]
        mov cx, 4
        call show
; an addition on the empty stack underflows
        fninit
        fadd st0, st1
        fnstsw [res]
        mov cx, 2
        call show
; 17 FPREM 5: remainder 2, quotient 3 in C3 C1
        fninit
        fild word [five]
        fild word [seventeen]
        fprem
        fnstsw [res]
        fistp word [res+2]
        mov cx, 2
        call show
        mov cx, 2
        mov bx, res+2
        call showAt
; 1e30 FPREM 3 needs more than one step: C2 tells a partial remainder
        fninit
        fild word [three]
        fld dword [big]
        fprem
        fnstsw [res]
        mov cx, 2
        call show
; FXAM of 1.0, infinity, NaN, an empty register and an extended denormal (C3 C2 C1 C0)
        mov si, classes
        mov bp, 5
xam:    fninit
        call [si]
        fxam
        fnstsw [res]
        and word [res], 4700h
        mov cx, 2
        call show
        add si, 2
        dec bp
        jnz xam
; FSAVE after loading 1.0 and pi: control, status and tag words, then ST0
        fninit
        fld1
        fldpi
        fsave [area]
        mov cx, 2
        mov bx, area
        call showAt
        mov cx, 2
        mov bx, area+2
        call showAt
        mov cx, 2
        mov bx, area+4
        call showAt
        mov cx, 10
        mov bx, area+14
        call showAt
        fnstsw [res]
        mov cx, 2
        call show
; FRSTOR brings them back: pi in ST0, 1.0 in ST1
        frstor [area]
        fstp qword [res]
        mov cx, 8
        call show
        fstp qword [res]
        mov cx, 8
        call show
; FSTENV: the 20-bit addresses of the last instruction (its opcode beside it) and
; of its operand, here the FLD at envat and twohalf in the PSP's segment 0180h
        fninit
envat:  fld dword [twohalf]
        fstenv [area]
        mov bx, area+6
        mov cx, 2
        call showAt
        mov bx, area+8
        mov cx, 2
        call showAt
        mov bx, area+10
        mov cx, 2
        call showAt
        mov bx, area+12
        mov cx, 2
        call showAt
        mov ax, envat
        add ax, 1800h
        mov [res], ax
        mov ax, twohalf
        add ax, 1800h
        mov [res+2], ax
        mov cx, 4
        call show
; packed BCD both ways, and FSQRT of 2
        fninit
        fild word [bcdval]
        fbstp [res]
        mov cx, 10
        call show
        fbld [res]
        fchs
        fistp word [res]
        mov cx, 2
        call show
        fild word [two2]
        fsqrt
        fstp qword [res]
        mov cx, 8
        call show
        mov ax, 4C00h
        int 21h

; Special cases, called through the tables.
specials dw div1, divm1, div00, sqrtm1
classes dw one, inf, nan, empty, denormal
div1:   fld1
        fldz
        fdivp st1, st0
        ret
divm1:  fld1
        fchs
        fldz
        fdivp st1, st0
        ret
div00:  fldz
        fldz
        fdivp st1, st0
        ret
sqrtm1: fld1
        fchs
        fsqrt
        ret
one:    fld1
        ret
inf:    jmp div1
nan:    jmp div00
empty:  ret
denormal:
        fld tword [tinyx]
        ret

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

three   dw 3
four    dw 4
five    dw 5
two2    dw 2
seventeen dw 17
bcdval  dw 12345
twohalf dd 2.5
tiny    dd 0x00000001
tinyx   dq 1
        dw 0
big     dd 1.0e30
; control words: to nearest, down, up, toward zero
modes   dw 037Fh, 077Fh, 0B7Fh, 0F7Fh
; precision: 24, 53, 64 bits
precisions dw 007Fh, 027Fh, 037Fh
res     times 16 db 0
area    times 94 db 0
