; Bubble sort of a word array, printed before and after.
        .model  small
        .stack  200h
        .data
arr     dw      503, 87, 512, 61, 908, 170, 897, 275, 653, 426
n       equ     ($ - arr) / 2
        .code
printdec proc
        mov     bx, 10
        xor     cx, cx
p1:     xor     dx, dx
        div     bx
        push    dx
        inc     cx
        or      ax, ax
        jnz     p1
p2:     pop     dx
        add     dl, '0'
        mov     ah, 2
        int     21h
        loop    p2
        ret
printdec endp

show    proc
        mov     si, 0
s1:     mov     ax, arr[si]
        call    printdec
        mov     dl, ' '
        mov     ah, 2
        int     21h
        add     si, 2
        cmp     si, n * 2
        jb      s1
        mov     dl, 13
        int     21h
        mov     dl, 10
        int     21h
        ret
show    endp

start:  mov     ax, @data
        mov     ds, ax
        call    show
        mov     cx, n - 1
outer:  push    cx
        mov     si, offset arr
inner:  mov     ax, [si]
        cmp     ax, [si+2]
        jbe     noswap
        xchg    ax, [si+2]
        mov     [si], ax
noswap: add     si, 2
        loop    inner
        pop     cx
        loop    outer
        call    show
        mov     ax, 4C00h
        int     21h
        end     start
