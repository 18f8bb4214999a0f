; Program skeleton with full segment definitions.

dseg    segment
msg     db      'Hello, world!', 0Dh, 0Ah, '$'
dseg    ends

sseg    segment stack
        db      256 dup (0)
sseg    ends

cseg    segment
        assume  cs:cseg, ds:dseg, ss:sseg
start:  mov     ax, dseg
        mov     ds, ax
        mov     dx, offset msg
        mov     ah, 09h
        int     21h

        mov     ax, 4C00h
        int     21h
cseg    ends
        end     start
