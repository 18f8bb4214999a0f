; Macros with parameters, LOCAL labels, repeat blocks and conditionals.
        .model  small
        .stack  100h

print   macro   text
        local   s, skip
        jmp     skip
s       db      text, '$'
skip:   push    ds
        push    cs
        pop     ds
        mov     dx, offset s
        mov     ah, 9
        int     21h
        pop     ds
        endm

putd    macro   digit
        mov     dl, '0' + digit
        mov     ah, 2
        int     21h
        endm

        .data
table   label   byte
        irp     n, <3, 1, 4, 1, 5>
        db      n
        endm
count   equ     $ - table
DEBUG   =       0

        .code
start:  mov     ax, @data
        mov     ds, ax
        print   <'Macros: '>
        rept    3
        putd    7
        endm
        print   <' ok', 13, 10>
        mov     si, offset table
        mov     cx, count
digits: mov     dl, [si]
        add     dl, '0'
        mov     ah, 2
        int     21h
        inc     si
        loop    digits
        if      DEBUG
        print   'debug build'
        else
        print   <13, 10, 'release', 13, 10>
        endif
        irpc    c, XYZ
        mov     dl, '&c'
        mov     ah, 2
        int     21h
        endm
        print   <13, 10>
        mov     ax, 4C00h
        int     21h
        end     start
