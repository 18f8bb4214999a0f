; Program skeleton with simplified segment directives.

        .model  small
        .stack  100h

        .data
msg     db      'Hello, world!', 0Dh, 0Ah, '$'

        .code
start:  mov     ax, @data
        mov     ds, ax
        mov     dx, offset msg
        mov     ah, 09h
        int     21h

        mov     ax, 4C00h
        int     21h
        end     start
