; A CPU-bound loop of arithmetic, memory and string instructions: about 500 million
; instructions, then a line of output.
org 100h
        mov cx, 55500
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
        mov si, buf1
        mov di, buf2
        mov cx, 32
        cld
        rep movsw
        pop cx
        loop outer
        mov dx, msg
        mov ah, 9
        int 21h
        mov ax, 4C00h
        int 21h
msg     db 'done', 13, 10, '$'
data    dw 0, 0
buf1    times 64 db 1
buf2    times 64 db 0
