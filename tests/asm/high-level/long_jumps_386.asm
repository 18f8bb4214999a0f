.386
; jumps out of short reach: the near form of the 386
code segment use16
assume cs:code
start:
.if ax == 1 && bx != 2
 db 200 dup (90h)
.elseif cx
 db 130 dup (90h)
.else
 nop
.endif
.while cx > 0
 db 150 dup (90h)
 .break .if ax == 3
.endw
.repeat
 db 140 dup (90h)
.until bx == 4
code ends
end start
