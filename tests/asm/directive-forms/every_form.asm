; Directive forms right and wrong, for scripts/compare-asm-output: two builds must
; give the same listing, messages and object for them.
title x
.model medium
.stack 100h
.data
v db 1
.data?
b db ?
.const
k dw 2
.fardata fd
f db 3
.fardata?
g db ?
.code mycode
start: .startup
  jumps
  nojumps
  locals
  nolocals
  p386
  .8086
  .radix 16
  mov ax, 10
  .radix 10
  align 4
  even
  align 3
  echo hello there
  %out printed
  comment # ignored
  still ignored #
  purge nothing
  if 1
  nop
  elseif 2
  ret
  else
  int 3
  endif
  ifdef v
  nop
  elseifdef b
  endif
  ifidni <a>,<A>
  nop
  endif
  ifb <>
  nop
  endif
  ifdif <a>,<b>
  nop
  elseifidn <a>,<a>
  endif
  if2
  nop
  else
  nop
  endif
  lbl: if 1
  endif
  elseif 1
  endif
  else
  segment
  endp
  struct
  x endm
  local y
  endm
  exitm
  proc
  equ
  catstr
  instr
  textequ
  .exit 0
  .err
  .bogus
  ifxyz
  dosseg
  rept 2
  nop
  endm
  irp r,<ax,bx>
  push r
  endm
  irpc c,ab
  db '&c'
  endm
  cnt = 0
  while cnt lt 3
  cnt = cnt + 1
  endm
  s1 catstr <a>,<b>
  s2 textequ <mov ax,1>
  s2
  n sizestr <abc>
  m instr <abc>,<b>
  t substr <abcdef>,2,3
m1 macro p
  if p
  nop
  endif
  endm
  m1 1
  m1 0
pt struc
  a1 dw ?
  a2 db ?
pt ends
  q pt <>
  ends
  ends
end start
