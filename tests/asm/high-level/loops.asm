code segment
assume cs:code, ds:code
v dw 5
sb sbyte -3
sw sword 7
start:
.while cx > 0
 dec cx
 .break .if ax == 3
 .continue .if bx
.endw
.while ax
 nop
.endw
.repeat
 dec cx
.until cx == 0
.repeat
 nop
.untilcxz
.repeat
 .break
.until ax <= 5
.repeat
 .continue
.untilcxz cx == 3
.repeat
 .if ax == 2
  .break
 .endif
 .continue .if !ZERO?
.untilcxz cx != 4
.while v != 0
 .repeat
  .break .if CARRY?
 .until bx > 1
 .break
.endw
 mov ax, 4C00h
 int 21h
code ends
end start
