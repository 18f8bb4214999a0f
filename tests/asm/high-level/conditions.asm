code segment
assume cs:code, ds:code
v dw 5
sb sbyte -3
sw sword 7
start:
.if ax
 nop
.endif
.if !ax
 nop
.endif
.if v
 nop
.endif
.if ax & 1
 nop
.endif
.if ax == 1 && bx == 2
 nop
.endif
.if ax == 1 || bx == 2
 nop
.endif
.if ax == 1 && bx == 2 || cx == 3
 nop
.endif
.if ax == 1 || bx == 2 || cx == 3
 nop
.endif
.if !(ax == 1 && bx == 2)
 nop
.endif
.if (ax == 1 || bx == 2) && cx == 3
 nop
.endif
.if ZERO? || CARRY?
 nop
.endif
.if !(SIGN?) && !OVERFLOW?
 nop
.endif
.if PARITY?
 nop
.endif
 mov ax, 4C00h
 int 21h
code ends
end start
