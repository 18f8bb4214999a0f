code segment
assume cs:code
start:
    mov ax, 0
include part.inc
    mov ax, 4c00h
    int 21h
code ends
end start
