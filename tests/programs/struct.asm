; Structures, a jump table, and DUP data.
        .model  small
        .stack  100h
point   struc
px      dw      0
py      dw      0
tag     db      '?'
point   ends

        .data
pts     point   <3, 4, 'a'>, <10, 20, 'b'>
origin  point   <>
jumps   dw      one, two, three
        .code
say     macro   ch
        mov     dl, ch
        mov     ah, 2
        int     21h
        endm

one:    say     '1'
        jmp     back
two:    say     '2'
        jmp     back
three:  say     '3'
        jmp     back

start:  mov     ax, @data
        mov     ds, ax
        mov     bx, offset pts
        mov     ax, [bx].px
        add     ax, [bx].py
        add     al, '0'
        say     al
        say     pts.tag
        say     pts[size point].tag
        say     origin.tag
        mov     si, 0
next:   jmp     jumps[si]
back:   add     si, 2
        cmp     si, 6
        jb      next
        say     13
        say     10
        mov     ax, 4C00h
        int     21h
        end     start
