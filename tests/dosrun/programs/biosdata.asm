; BIOS services beside the screen: the equipment word (INT 11h), the memory size
; (INT 12h), the system services of INT 15h, the keyboard's shift state and buffer
; (INT 16h) and the tick count (INT 1Ah); each answer is printed through DOS.
        org 100h
        int 11h                 ; equipment: 80x25 colour, one drive
        call hexax
        int 12h                 ; 640 KB
        call hexax
        mov ah, 88h             ; no extended memory
        int 15h
        call hexax
        mov ah, 0C0h            ; not served: AH=86h and carry
        int 15h
        call hexcf
        mov ah, 02h             ; no shift key down
        int 16h
        call hexax
        mov ah, 05h             ; a key into the buffer, then looked at and read
        mov cx, 1E61h
        int 16h
        call hexax
        mov ah, 01h
        int 16h
        call hexax
        mov ah, 00h
        int 16h
        call hexax
        cli                     ; no timer tick between setting the count and reading it
        mov ah, 01h
        mov cx, 1234h
        mov dx, 5678h
        int 1Ah
        mov ah, 00h
        int 1Ah
        sti
        push dx
        mov ax, cx
        call hexax
        pop ax
        call hexax
        mov ah, 03h             ; not served: carry
        int 1Ah
        call hexcf
        mov ax, 4C00h
        int 21h

; AX, then the carry flag as 0 or 1.
hexcf:  pushf
        call hexax
        pop ax
        and ax, 1
        ; fall through
hexax:  push ax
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
        mov dl, 13
        mov ah, 2
        int 21h
        mov dl, 10
        int 21h
        pop ax
        ret
