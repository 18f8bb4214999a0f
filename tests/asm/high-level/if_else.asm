code segment
assume cs:code, ds:code
v dw 5
sb sbyte -3
sw sword 7
start:
.if ax == 1
 nop
.endif
.if ax != bx
 nop
.else
 inc ax
.endif
.if v < 3
 nop
.elseif v >= 7
 dec ax
.elseif cx == 200
 inc cx
.else
 inc dx
.endif
.if al > 3
 nop
.endif
.if ax <= 3
 nop
.endif
.if ax == 1000
 nop
.endif
.if byte ptr [bx] == 'a'
 nop
.endif
 mov ax, 4C00h
 int 21h
code ends
end start
