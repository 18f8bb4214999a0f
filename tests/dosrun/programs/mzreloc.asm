; An MZ program written out by hand: the data segment comes from a relocated
; immediate, the stack from the header.
        bits 16
        org 0
header: db 'MZ'
        dw (file_end - header) % 512
        dw (file_end - header + 511) / 512
        dw 1                    ; one relocation
        dw 2                    ; header paragraphs
        dw 20h                  ; minimum extra paragraphs (the stack)
        dw 0FFFFh
        dw 12h                  ; SS, relative to the image
        dw 100h                 ; SP
        dw 0
        dw start - image        ; IP
        dw 0                    ; CS, relative to the image
        dw reloc - header
        dw 0
reloc:  dw data_seg - image + 1, 0
        times 32 - ($ - header) db 0
image:
start:  mov ax, ss
        mov bx, ax
data_seg:
        mov ax, 0010h           ; paragraph of the data, relocated by the loader
        mov ds, ax
        sub bx, ax
        cmp bx, 2               ; the stack lies two paragraphs above the data
        jne bad
        mov dx, msg - data
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
bad:    mov ax, 4C01h
        int 21h
        times 100h - ($ - image) db 0
data:
msg     db 'Relocated data segment works', 13, 10, '$'
        times 20h - ($ - data) db 0
file_end:
