; Far data reached through ES, a large DUP buffer and structure field offsets.
        .model  small
        .stack  100h
rec     struc
rkey    db      ?
rval    dw      ?
rec     ends
        .fardata
fmsg    db      'Far data through ES', 0Dh, 0Ah, '$'
        .data
table   rec     <'a', 1>, <'b', 2>, <'c', 3>
buf     db      300 dup ('*')
        db      0Dh, 0Ah, '$'
nl      db      0Dh, 0Ah, '$'
        .code
        .startup
        ; the far message: copy it into buf with ES:DI pointing at DGROUP
        push    ds
        mov     ax, seg fmsg
        mov     ds, ax
        assume  ds:FAR_DATA
        mov     si, offset fmsg
        pop     es
        assume  es:DGROUP
        mov     di, offset buf
        mov     cx, 21
        cld
        rep     movsb
        push    es
        pop     ds
        assume  ds:DGROUP
        mov     byte ptr buf+21, '$'
        mov     dx, offset buf
        mov     ah, 9
        int     21h
        ; sum of the rval fields, indexed with the field offset of the type
        xor     ax, ax
        mov     bx, offset table
        mov     cx, 3
sum:    add     ax, [bx+rec.rval]
        add     bx, size rec
        loop    sum
        add     al, '0'
        mov     dl, al
        mov     ah, 2
        int     21h
        ; the keys, one after the other
        mov     bx, offset table
        mov     cx, length table
keys:   mov     dl, [bx].rkey
        mov     ah, 2
        int     21h
        add     bx, type rec
        loop    keys
        mov     dx, offset nl
        mov     ah, 9
        int     21h
        ; the tail of the big buffer is still the DUP filler
        mov     dx, offset buf+290
        mov     ah, 9
        int     21h
        .exit   0
        end
