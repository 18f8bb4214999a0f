; comments, blank lines, equates and labels emit nothing

count equ 3

code segment
assume cs:code

start:
    ; a comment between instructions
    mov cx, count

again:
    loop again
    mov ax, 4c00h
    int 21h
code ends
end start
