; Directive forms right and wrong, for scripts/compare-asm-output: two builds must
; give the same listing, messages and object for them.
db 1
even
x dw 2
s1 struc
f1 db 1
seg1 segment
s2 struc
s3 struct
even
f2 dw 3
s1 ends
s1 struc
s1 ends
  db 5
c segment
s9 struc
q db 1
s9 ends
v s9 <>
  db 7
  even
  align 16
  x2 label word
c ends
end
