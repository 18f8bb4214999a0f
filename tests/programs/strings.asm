; String instructions: copy with REP MOVSB, length with REPNE SCASB, compare
; with REPE CMPSB.
        .model  small
        .stack  100h
        .data
src     db      'assembly', 0
dst     db      20 dup (0)
other   db      'assemble', 0
same    db      'same', 13, 10, '$'
differ  db      'differ', 13, 10, '$'
lenmsg  db      'length ', '$'
        .code
start:  mov     ax, @data
        mov     ds, ax
        mov     es, ax
        cld
        ; length of src
        mov     di, offset src
        mov     al, 0
        mov     cx, 0FFFFh
        repne   scasb
        not     cx
        dec     cx
        push    cx
        mov     dx, offset lenmsg
        mov     ah, 9
        int     21h
        pop     cx
        mov     dl, cl
        add     dl, '0'
        mov     ah, 2
        int     21h
        mov     dl, 13
        int     21h
        mov     dl, 10
        int     21h
        ; copy src to dst and print dst
        mov     si, offset src
        mov     di, offset dst
        mov     cx, 8
        rep     movsb
        mov     byte ptr [di], 13
        mov     byte ptr [di+1], 10
        mov     byte ptr [di+2], '$'
        mov     dx, offset dst
        mov     ah, 9
        int     21h
        ; compare dst with src, then with other
        mov     si, offset src
        mov     di, offset dst
        mov     cx, 8
        repe    cmpsb
        call    verdict
        mov     si, offset src
        mov     di, offset other
        mov     cx, 8
        repe    cmpsb
        call    verdict
        mov     ax, 4C00h
        int     21h

verdict proc
        mov     dx, offset same
        je      v1
        mov     dx, offset differ
v1:     mov     ah, 9
        int     21h
        ret
verdict endp
        end     start
