; hello: one code segment, one data segment
data segment
msg db 'hello, world',13,10,'$'
data ends

code segment
assume cs:code, ds:data
start:
    mov ax, data
    mov ds, ax
    lea dx, msg
    mov ah, 9
    int 21h
    mov ax, 4c00h
    int 21h
code ends
end start
