; Directive forms right and wrong, for scripts/compare-asm-output: two builds must
; give the same listing, messages and object for them.
ideal_stuff equ 1
  .code
cs1 segment para public 'CODE'
assume cs:cs1
p1 proc near
  ret
p1 endp
pr2 proc far
  ret
pr2 endp
  label
lb label byte
  org 20h
  public p1, lb
  extrn ex1:far
  extern ex2:word
  global pr2
  call ex1
  mov ax, ex2
r1 record f1:3, f2:5
rv r1 <1,2>
st1 struct
st1 ends
cs1 ends
gg group cs1
  include nofile.inc
end
