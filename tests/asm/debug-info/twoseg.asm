code1 segment
assume cs:code1
start:
    call far ptr sub2
    mov ax, 4c00h
    int 21h
code1 ends

code2 segment
assume cs:code2
sub2 proc far
    xor ax, ax
    ret
sub2 endp
code2 ends
end start
