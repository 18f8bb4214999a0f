; 386 instructions in a real-mode program: 32-bit registers, MOVZX, BT,
; SHLD and a 32-bit decimal print of 12! = 479001600.
        .model  small
        .386
        .stack  100h
        .data
bytes   db      200, 100
        .code
print32 proc
        mov     ebx, 10
        xor     cx, cx
d1:     xor     edx, edx
        div     ebx
        push    dx
        inc     cx
        test    eax, eax
        jnz     d1
d2:     pop     dx
        add     dl, '0'
        mov     ah, 2
        int     21h
        loop    d2
        mov     dl, ' '
        int     21h
        ret
print32 endp

start:  mov     ax, @data
        mov     ds, ax
        mov     eax, 1
        mov     ecx, 1
f1:     imul    eax, ecx
        inc     ecx
        cmp     ecx, 12
        jbe     f1
        call    print32
        movzx   eax, bytes
        movzx   edx, byte ptr bytes+1
        add     eax, edx
        call    print32
        mov     eax, 0
        mov     edx, 3
        shld    eax, edx, 4
        bt      eax, 1
        jnc     no
        add     eax, 1000
no:     call    print32
        mov     dl, 13
        int     21h
        mov     dl, 10
        int     21h
        mov     ax, 4C00h
        int     21h
        end     start
