; DOS file and drive services, one line per call: AX (or the value named in the
; comment) in hex, then '+' for carry clear or '-' for carry set.
        org 100h

%macro dos 0
        int 21h
        call result
%endmacro

        mov ah, 19h             ; current drive: 2 (C:)
        int 21h
        xor ah, ah
        clc
        call result
        mov ah, 1Ah             ; DTA, read back as ES:BX
        mov dx, dta
        int 21h
        mov ah, 2Fh
        int 21h
        mov ax, bx
        sub ax, dta
        mov cx, es
        mov dx, cs
        sub cx, dx
        or ax, cx
        clc
        call result             ; 0000: the same address

        mov ah, 3Ch             ; create T1.TXT and write ten bytes
        xor cx, cx
        mov dx, name1
        dos
        mov [handle], ax
        mov bx, ax
        mov ah, 40h
        mov cx, 10
        mov dx, digits
        dos
        mov ax, 4202h           ; from the end, back 3: position 7
        mov bx, [handle]
        mov cx, -1
        mov dx, -3
        dos
        mov ax, 4200h           ; to position 2, read 3 bytes
        xor cx, cx
        mov dx, 2
        dos
        mov ah, 3Fh
        mov cx, 3
        mov dx, buffer
        dos
        mov ax, [buffer]        ; '32' read as a word
        clc
        call result
        mov ax, 4201h           ; where the reads left it: 5
        xor cx, cx
        xor dx, dx
        dos
        mov ah, 3Eh
        dos
        mov ah, 3Eh             ; closing twice: invalid handle
        dos
        mov ah, 3Fh             ; reading a closed handle too
        mov cx, 1
        mov dx, buffer
        dos

        mov ax, 4300h           ; attributes: archive
        mov dx, name1
        int 21h
        mov ax, cx
        call result
        mov ax, 3D00h           ; a file that is not there
        mov dx, name3
        dos
        mov ah, 56h             ; rename T1.TXT to T2.TXT
        mov dx, name1
        push ds
        pop es
        mov di, name2
        dos
        mov ah, 4Eh             ; find T?.TXT: T2.TXT of 10 bytes
        xor cx, cx
        mov dx, pattern
        dos
        mov ax, [dta + 1Ah]
        clc
        call result
        mov si, dta + 1Eh
        call print
        mov ah, 4Fh             ; nothing more
        dos
        mov ah, 41h             ; delete it; then it cannot be found
        mov dx, name2
        dos
        mov ah, 4Eh
        xor cx, cx
        mov dx, pattern
        dos

        mov ah, 39h             ; make SUB, go there, ask where we are
        mov dx, subdir
        dos
        mov ah, 3Bh
        dos
        mov ah, 47h
        xor dl, dl
        mov si, buffer
        dos
        mov si, buffer
        call print
        mov ah, 3Bh             ; back to the root, remove SUB
        mov dx, root
        dos
        mov ah, 3Ah
        mov dx, subdir
        dos
        mov ax, 4C00h
        int 21h

; prints AX in hex, '+' or '-' for the carry flag, CR LF
result: pushf
        push ax
        push cx
        push dx
        mov cx, 4
.next:  rol ax, 1
        rol ax, 1
        rol ax, 1
        rol ax, 1
        push ax
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .out
        add al, 7
.out:   mov dl, al
        mov ah, 2
        int 21h
        pop ax
        loop .next
        pop dx
        pop cx
        pop ax
        popf
        push ax
        push dx
        mov dl, '+'
        jnc .sign
        mov dl, '-'
.sign:  mov ah, 2
        int 21h
        call newline
        pop dx
        pop ax
        ret
; prints the NUL-terminated text at SI and CR LF
print:  lodsb
        test al, al
        jz newline
        mov dl, al
        mov ah, 2
        int 21h
        jmp print
newline:
        mov dl, 13
        mov ah, 2
        int 21h
        mov dl, 10
        int 21h
        ret

name1   db 'T1.TXT', 0
name2   db 't2.txt', 0
name3   db 'NONE.TXT', 0
pattern db 'T?.TXT', 0
subdir  db 'SUB', 0
root    db '\', 0
digits  db '0123456789'
handle  dw 0
buffer  times 80 db 0
dta     times 128 db 0
