; Writes a message straight into text video memory, then reads the characters
; back from video memory and prints them through DOS.
video   segment at 0B800h
screen  db      4000 dup (?)
video   ends

data    segment
msg     db      'VIDEO OK'
msglen  equ     $ - msg
data    ends

code    segment
        assume  cs:code, ds:data, es:video
start:  mov     ax, data
        mov     ds, ax
        mov     ax, video
        mov     es, ax
        mov     si, offset msg
        mov     di, 160 * 12 + 40
        mov     cx, msglen
        mov     ah, 1Eh
put:    lodsb
        stosw
        loop    put
        ; read back: every other byte, starting at the same cell
        mov     si, 160 * 12 + 40
        mov     cx, msglen
get:    mov     dl, es:[si]
        mov     ah, 2
        int     21h
        add     si, 2
        loop    get
        mov     dl, byte ptr screen[160 * 12 + 41]
        cmp     dl, 1Eh
        jne     bad
        mov     dl, '!'
        mov     ah, 2
        int     21h
bad:    mov     dl, 13
        mov     ah, 2
        int     21h
        mov     dl, 10
        int     21h
        mov     ax, 4C00h
        int     21h
code    ends
        end     start
