; Arithmetic: 32-bit addition with carry, multiplication, signed division,
; and hexadecimal output.
data    segment
a_lo    dw      0FFFFh
a_hi    dw      0001h
b_lo    dw      0002h
b_hi    dw      0003h
hexdig  db      '0123456789ABCDEF'
data    ends

code    segment
        assume  cs:code, ds:data
; prints AX as four hexadecimal digits
hex4    proc
        push    cx
        mov     cx, 4
h1:     rol     ax, 1
        rol     ax, 1
        rol     ax, 1
        rol     ax, 1
        push    ax
        and     ax, 0Fh
        mov     bx, offset hexdig
        xlat
        mov     dl, al
        mov     ah, 2
        int     21h
        pop     ax
        loop    h1
        pop     cx
        ret
hex4    endp

space   proc
        mov     dl, ' '
        mov     ah, 2
        int     21h
        ret
space   endp

start:  mov     ax, data
        mov     ds, ax
        ; 0001FFFF + 00030002 = 00050001
        mov     ax, a_lo
        mov     dx, a_hi
        add     ax, b_lo
        adc     dx, b_hi
        push    ax
        mov     ax, dx
        call    hex4
        pop     ax
        call    hex4
        call    space
        ; 1234h * 100h = 00123400h
        mov     ax, 1234h
        mov     bx, 100h
        mul     bx
        push    ax
        mov     ax, dx
        call    hex4
        pop     ax
        call    hex4
        call    space
        ; -100 / 7 = -14 remainder -2
        mov     ax, -100
        cwd
        mov     cx, 7
        idiv    cx
        push    dx
        call    hex4
        call    space
        pop     ax
        call    hex4
        call    space
        ; shifts and logic
        mov     ax, 0F0Fh
        shl     ax, 1
        xor     ax, 0FFFFh
        and     ax, 7777h
        call    hex4
        mov     dl, 13
        mov     ah, 2
        int     21h
        mov     dl, 10
        int     21h
        mov     ax, 4C00h
        int     21h
code    ends
        end     start
