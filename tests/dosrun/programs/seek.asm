; AH=42h from each origin, to positions inside the file, before its start and far
; beyond: the new position (AX) and CF for each.
org 100h
        mov ah, 3Ch
        xor cx, cx
        mov dx, fname
        int 21h
        mov bx, ax
        mov ah, 40h
        mov cx, 5
        mov dx, fname
        int 21h
        mov si, cases
.n:     cmp si, cases_end
        jae .e
        mov ah, 42h
        mov al, [si]
        mov cx, [si+1]
        mov dx, [si+3]
        int 21h
        pushf
        call hex
        popf
        mov al, '0'
        adc al, 0
        call ch1
        mov al, ' '
        call ch1
        add si, 5
        jmp .n
.e:     mov ah, 3Eh
        int 21h
        mov ah, 41h
        mov dx, fname
        int 21h
        int 20h
ch1:    push ax
        mov dl, al
        mov ah, 2
        int 21h
        pop ax
        ret
hex:    push ax
        mov al, ah
        call hexb
        pop ax
hexb:   push ax
        push cx
        mov ch, al
        mov cl, 4
        shr al, cl
        call dig
        mov al, ch
        and al, 0Fh
        call dig
        pop cx
        pop ax
        ret
dig:    push ax
        add al, '0'
        cmp al, '9'
        jbe .p
        add al, 7
.p:     call ch1
        pop ax
        ret
fname db 'SEEK.TMP', 0
cases:  db 0
        dw 0FFFFh, 0FFFFh
        db 0
        dw 0, 2
        db 1
        dw 0FFFFh, 0FFF0h
        db 2
        dw 0FFFFh, 0FC18h
        db 2
        dw 0FFFFh, 0FFFFh
        db 0
        dw 8000h, 0
cases_end:
