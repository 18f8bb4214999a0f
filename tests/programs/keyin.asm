; Reads characters up to Enter and prints them in upper case.
        .model  small
        .stack  100h
        .data
prompt  db      'Type: $'
crlf    db      0Dh, 0Ah, '$'
buf     db      80 dup (?)
        .code
start:  mov     ax, @data
        mov     ds, ax
        mov     dx, offset prompt
        mov     ah, 9
        int     21h
        mov     di, offset buf
        xor     cx, cx
read:   mov     ah, 1
        int     21h
        cmp     al, 0Dh
        je      done
        cmp     al, 'a'
        jb      keep
        cmp     al, 'z'
        ja      keep
        sub     al, 'a' - 'A'
keep:   mov     [di], al
        inc     di
        inc     cx
        cmp     cx, 79
        jb      read
done:   mov     byte ptr [di], '$'
        mov     dx, offset crlf
        mov     ah, 9
        int     21h
        mov     dx, offset buf
        int     21h
        mov     dx, offset crlf
        int     21h
        mov     ax, 4C00h
        int     21h
        end     start
