; BIOS video services: writes cells, strings and scrolls, reads them back and
; prints what it found through DOS; at the end it clears the screen again.
        org 100h
        mov ax, 0003h
        int 10h
        mov ah, 0Fh             ; mode and columns
        int 10h
        call hexax
        mov ah, 02h             ; cursor to row 2, column 3
        mov bh, 0
        mov dx, 0203h
        int 10h
        mov ax, 0941h           ; three 'A' in white on blue
        mov bx, 001Fh
        mov cx, 3
        int 10h
        mov ah, 03h             ; the cursor has not moved
        mov bh, 0
        int 10h
        mov ax, dx
        call hexax
        mov ah, 02h             ; the third 'A'
        mov dx, 0205h
        int 10h
        mov ah, 08h
        int 10h
        call hexax
        mov ax, 0A42h           ; 'B' keeps the attribute
        mov cx, 1
        int 10h
        mov ah, 08h
        int 10h
        call hexax
        mov ax, 1301h           ; a string at row 4, the cursor follows
        mov bx, 0047h
        mov cx, 5
        mov dx, 0400h
        mov bp, text
        int 10h
        mov ah, 03h
        int 10h
        mov ax, dx
        call hexax
        mov ax, 0601h           ; scroll rows 1 to 10 up by one
        mov bh, 30h
        mov cx, 0100h
        mov dx, 0A4Fh
        int 10h
        mov ah, 02h             ; row 1, column 4 now holds the 'B'
        mov bh, 0
        mov dx, 0104h
        int 10h
        mov ah, 08h
        int 10h
        call hexax
        mov ah, 02h             ; row 10 was cleared with attribute 30h
        mov dx, 0A00h
        int 10h
        mov ah, 08h
        int 10h
        call hexax
        mov ax, 0702h           ; scroll rows 0 to 5 down by two
        mov bh, 07h
        mov cx, 0000h
        mov dx, 054Fh
        int 10h
        mov bh, 0
        mov ah, 02h             ; the string moved from row 3 to row 5
        mov dx, 0502h
        int 10h
        mov ah, 08h
        int 10h
        call hexax
        mov ah, 01h             ; cursor shape, read back
        mov cx, 0D0Eh
        int 10h
        mov ah, 03h
        int 10h
        mov ax, cx
        call hexax
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h

; prints AX in hex and a CR LF through DOS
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

text    db 'Hello'
