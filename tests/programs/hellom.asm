; Simplified segment directives.
        .model  small
        .stack  100h
        .data
msg     db      'Hello from the small model', 0Dh, 0Ah, '$'
        .code
main    proc
        mov     ax, @data
        mov     ds, ax
        lea     dx, msg
        mov     ah, 9
        int     21h
        mov     ax, 4C00h
        int     21h
main    endp
        end     main
