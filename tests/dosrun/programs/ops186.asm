; The 80186 additions, one line per step: AX BX CX DX in hex.
        cpu 186
        org 100h

        mov ax, 1234h
        mov bx, 5678h
        mov cx, 9ABCh
        mov dx, 0DEF0h
        mov bp, 1111h
        pusha                   ; PUSHA stores SP as it was before
        mov ax, sp
        mov bx, [sp_before]
        sub bx, ax              ; 16 bytes pushed
        mov bp, sp
        mov ax, [bp+14]         ; AX was pushed first
        mov cx, [bp+6]          ; the SP from before PUSHA
        mov dx, [bp+8]          ; BX
        call dump
        mov ax, 0
        mov bx, 0
        popa
        call dump
        push 1234h
        push -5
        pop ax
        pop bx
        call dump
        mov ax, -300
        imul cx, ax, 200        ; overflows 16 bits: CF=OF=1
        pushf
        pop dx
        and dx, 0801h
        call dump
        imul bx, cx, -3
        call dump
        mov ax, 8001h
        shl ax, 4
        mov bx, 0F00Fh
        sar bx, 3
        mov cx, 1234h
        rol cx, 20              ; 186 masks the count to 5 bits: rol 20
        mov dx, 1
        shr dx, 33              ; count 1
        call dump
        mov al, 81h
        rcr al, 2
        mov ah, 3
        shl ah, 7
        mov bx, 0
        mov cx, 0
        mov dx, 0
        call dump
        mov bp, 7777h
        enter 6, 0              ; a frame of 6 bytes
        mov ax, sp
        mov bx, bp
        sub bx, ax              ; 6
        mov ax, [bp]            ; the old BP
        mov cx, 0
        mov dx, 0
        call dump
        mov word [bp-2], 1
        enter 4, 2              ; nested: copies one frame pointer, pushes the new one
        mov ax, bp
        sub ax, sp              ; 4 + 2 * 2
        mov bx, [bp-2]          ; the outer frame's pointer
        mov cx, [bp-4]          ; this frame's pointer
        sub cx, bp
        mov dx, 0
        call dump
        leave
        leave
        mov ax, bp
        mov bx, 0
        call dump
        mov ax, 5
        bound ax, [limits]      ; within 0 .. 10: nothing happens
        mov bx, 0
        call dump
        mov ax, 4C00h
        int 21h

dump:   push dx
        push cx
        push bx
        push ax
        mov cx, 4
.reg:   pop ax
        call hex16
        loop .reg
        mov dl, 13
        mov ah, 2
        int 21h
        mov dl, 10
        int 21h
        ret
hex16:  push cx
        mov cx, 4
.next:  rol ax, 4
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
        mov dl, ' '
        mov ah, 2
        int 21h
        pop cx
        ret

sp_before dw 0FFFEh
limits  dw 0, 10
