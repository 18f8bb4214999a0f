; Nested loops: a triangle of stars and a row of the multiplication table.
        .model  small
        .stack  100h
        .code
putc    macro   ch
        mov     dl, ch
        mov     ah, 2
        int     21h
        endm

newline macro
        putc    13
        putc    10
        endm

start:  mov     ax, @data
        mov     ds, ax
        mov     bx, 1
row:    mov     cx, bx
star:   putc    '*'
        loop    star
        newline
        inc     bx
        cmp     bx, 5
        jbe     row
        ; 7 x 1 .. 7 x 9 as single digits of the product modulo 10
        mov     cx, 1
mul1:   mov     ax, 7
        mul     cl
        mov     bl, 10
        div     bl
        mov     al, ah
        add     al, '0'
        putc    al
        inc     cx
        cmp     cx, 9
        jbe     mul1
        newline
        mov     ax, 4C00h
        int     21h
        end     start
