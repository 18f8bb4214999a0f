; The usual coprocessor probe, then an escape with a memory operand and a word
; displacement: without a coprocessor it must change nothing and run on after it.
        cpu 8086
        org 100h
        mov word [status], 5A5Ah
        fninit
        fnstsw [status]
        mov dx, present
        cmp byte [status], 0
        je .say
        mov dx, absent
.say:   mov ah, 09h
        int 21h
        mov bx, -1234h
        fstp qword [bx+1234h+value]
        mov dx, after
        cmp word [value], 4141h
        je .same
        mov dx, changed
.same:  mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
present db 'coprocessor present', 13, 10, '$'
absent  db 'no coprocessor', 13, 10, '$'
after   db 'memory kept', 13, 10, '$'
changed db 'memory written', 13, 10, '$'
status  dw 0
value   dw 4141h, 4141h, 4141h, 4141h
