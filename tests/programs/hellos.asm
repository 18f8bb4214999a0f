; Full segment definitions: the classic first program.
data    segment
msg     db      'Hello, world!', 0Dh, 0Ah, '$'
data    ends

stack   segment stack
        db      256 dup (0)
stack   ends

code    segment
        assume  cs:code, ds:data, ss:stack
start:  mov     ax, data
        mov     ds, ax
        mov     dx, offset msg
        mov     ah, 09h
        int     21h
        mov     ax, 4C00h
        int     21h
code    ends
        end     start
