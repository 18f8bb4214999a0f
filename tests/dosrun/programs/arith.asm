; Prints the decimal numbers 1 to 10 squared, and a sum made with string instructions.
        org 100h
        mov cx, 1
square: mov ax, cx
        mul cx
        call print
        inc cx
        cmp cx, 11
        jne square
        mov si, values
        mov cx, 5
        xor bx, bx
        cld
sum:    lodsw
        add bx, ax
        loop sum
        mov ax, bx
        call print
        mov ax, 4C00h
        int 21h
; prints AX in decimal followed by CR LF
print:  push cx
        mov bx, 10
        xor cx, cx
divide: xor dx, dx
        div bx
        push dx
        inc cx
        test ax, ax
        jnz divide
digit:  pop dx
        add dl, '0'
        mov ah, 02h
        int 21h
        loop digit
        mov dl, 13
        int 21h
        mov dl, 10
        int 21h
        pop cx
        ret
values  dw 100, 2000, 30000, 4, 5
