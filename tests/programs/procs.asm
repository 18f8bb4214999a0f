; Procedures: arguments on the stack through BP, a FAR procedure in another
; code segment, and a recursive factorial.
data    segment
msg1    db      'max = $'
msg2    db      'fact(7) = $'
crlf    db      13, 10, '$'
data    ends

stk     segment stack
        dw      128 dup (?)
stk     ends

util    segment
        assume  cs:util
; prints the string at DS:DX (a far procedure)
print   proc    far
        push    ax
        mov     ah, 9
        int     21h
        pop     ax
        ret
print   endp
util    ends

code    segment
        assume  cs:code, ds:data, ss:stk
; max(a, b): both on the stack, result in AX
max     proc    near
        push    bp
        mov     bp, sp
        mov     ax, [bp+4]
        cmp     ax, [bp+6]
        jge     m1
        mov     ax, [bp+6]
m1:     pop     bp
        ret     4
max     endp

fact    proc    near
        cmp     ax, 1
        jbe     f1
        push    ax
        dec     ax
        call    fact
        pop     bx
        mul     bx
f1:     ret
fact    endp

printdec proc   near
        mov     bx, 10
        xor     cx, cx
pd1:    xor     dx, dx
        div     bx
        push    dx
        inc     cx
        test    ax, ax
        jnz     pd1
pd2:    pop     dx
        add     dl, 30h
        mov     ah, 2
        int     21h
        loop    pd2
        ret
printdec endp

start:  mov     ax, data
        mov     ds, ax
        mov     dx, offset msg1
        call    print
        mov     ax, 1234
        push    ax
        mov     ax, 4321
        push    ax
        call    max
        call    printdec
        mov     dx, offset crlf
        call    print
        mov     dx, offset msg2
        call    far ptr print
        mov     ax, 7
        call    fact
        call    printdec
        mov     dx, offset crlf
        call    print
        mov     ax, 4C00h
        int     21h
code    ends
        end     start
