; Sums 1..100 and prints the result in decimal, then counts down 5..1.
data    segment
sum     dw      0
label1  db      'Sum 1..100 = $'
crlf    db      13, 10, '$'
data    ends

code    segment
        assume  cs:code, ds:data
; prints AX as an unsigned decimal number
printdec proc near
        push    ax
        push    bx
        push    cx
        push    dx
        mov     bx, 10
        xor     cx, cx
next:   xor     dx, dx
        div     bx
        push    dx
        inc     cx
        or      ax, ax
        jnz     next
out1:   pop     dx
        add     dl, '0'
        mov     ah, 2
        int     21h
        loop    out1
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret
printdec endp

start:  mov     ax, data
        mov     ds, ax
        mov     cx, 100
        xor     ax, ax
add1:   add     ax, cx
        loop    add1
        mov     sum, ax
        mov     dx, offset label1
        mov     ah, 9
        int     21h
        mov     ax, sum
        call    printdec
        mov     dx, offset crlf
        mov     ah, 9
        int     21h
        mov     cx, 5
down:   mov     ax, cx
        call    printdec
        mov     dl, ' '
        mov     ah, 2
        int     21h
        loop    down
        mov     dx, offset crlf
        mov     ah, 9
        int     21h
        mov     ax, 4C00h
        int     21h
code    ends
        end     start
