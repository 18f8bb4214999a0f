code segment
assume cs:code, ds:code
v dw 5
sb sbyte -3
sw sword 7
start:
.if sb < 2
 nop
.endif
.if sw > 1
 nop
.endif
.if sw >= ax
 nop
.endif
.if sb <= al
 nop
.endif
.if v > 1
 nop
.endif
.if sword ptr [bx] < 0
 nop
.endif
.if sbyte ptr [bx+1] > al
 nop
.endif
 mov ax, 4C00h
 int 21h
code ends
end start
