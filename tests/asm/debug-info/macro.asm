putc macro c
    mov dl, c
    mov ah, 2
    int 21h
endm

code segment
assume cs:code
start:
    putc 'A'
    nop
    putc 'B'
    mov ax, 4c00h
    int 21h
code ends
end start
