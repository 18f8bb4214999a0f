; 32-bit registers and 386 instructions in real mode. After each step one line:
; EAX, EDX, ECX and the flags that the step defines, in hex.
        cpu 386
        org 100h

; step MASK: prints the registers and FLAGS AND MASK
%macro step 1
        pushfd
        push word %1
        call dump
        popfd
%endmacro

ARITH   equ 08D5h       ; OF SF ZF AF PF CF
LOGIC   equ 08C5h       ; OF SF ZF PF CF (AF is undefined)
CARRY   equ 0801h       ; OF CF
CFONLY  equ 0001h
ZFONLY  equ 0040h
NONE    equ 0

start:  mov eax, 12345678h
        mov edx, 9ABCDEF0h
        mov ecx, 0FFFFFFFFh
        step NONE
        add eax, edx
        step ARITH
        sub eax, ecx
        step ARITH
        adc edx, ecx
        step ARITH
        sbb eax, 7FFFFFFFh
        step ARITH
        neg eax
        step ARITH
        inc ecx
        step ARITH
        dec ecx
        step ARITH
        and eax, 0F0F0F0F0h
        step LOGIC
        or edx, 80000001h
        step LOGIC
        xor eax, edx
        step LOGIC
        test ecx, 80000000h
        step LOGIC
        not eax
        step NONE

        mov eax, 87654321h
        mov ebx, 10000h
        mul ebx
        step CARRY
        mov eax, -123456789
        mov ebx, 1000
        imul ebx
        step CARRY
        mov eax, 40000000h
        imul eax, eax, 4
        step CARRY
        mov eax, 3
        mov edx, 12345h
        imul edx, eax
        step CARRY
        mov edx, 1
        mov eax, 23456789h
        mov ebx, 10
        div ebx
        step NONE
        mov eax, -1000001
        cdq
        mov ebx, 7
        idiv ebx
        step NONE
        mov ax, -5
        cwde
        step NONE

        mov eax, 80000001h
        shl eax, 1
        step CARRY
        mov eax, 0F0000001h
        mov cl, 4
        sar eax, cl
        step CFONLY
        shr eax, 31
        step CFONLY
        mov eax, 12345678h
        rol eax, 8
        step CFONLY
        ror eax, 12
        step CFONLY
        stc
        rcl eax, 1
        step CARRY
        rcr eax, 3
        step CFONLY
        mov eax, 12345678h
        mov edx, 9ABCDEF0h
        shld eax, edx, 8
        step CFONLY
        mov cl, 12
        shrd eax, edx, cl
        step CFONLY

        mov eax, 00010100h
        bt eax, 8
        step CFONLY
        bts eax, 3
        step CFONLY
        btr eax, 16
        step CFONLY
        btc eax, 31
        step CFONLY
        mov ecx, 35
        bt dword [bitmap], ecx
        step CFONLY
        mov ecx, 70
        bts dword [bitmap], ecx
        mov eax, [bitmap+8]
        step CFONLY
        bsf eax, dword [bitmap+4]
        step ZFONLY
        bsr edx, dword [bitmap+4]
        step ZFONLY
        xor ebx, ebx
        bsf eax, ebx
        step ZFONLY

        mov eax, 5
        cmp eax, 7
        setl al
        setc dl
        setz cl
        step NONE
        movsx eax, byte [bytes]
        movzx edx, word [bytes]
        movsx ecx, word [bytes]
        step NONE
        mov ebx, bytes
        mov esi, 1
        mov eax, [ebx+esi*2]
        lea edx, [ebx+esi*4+10h]
        step NONE

        mov eax, 11111111h
        mov ecx, 22222222h
        mov edx, 33333333h
        pushad
        xor eax, eax
        xor ecx, ecx
        xor edx, edx
        popad
        step NONE
        push dword 0DEADBEEFh
        pop eax
        xchg eax, edx
        step NONE
        mov ax, cs
        mov fs, ax
        mov eax, [fs:bitmap]
        push fs
        pop gs
        mov edx, [gs:bitmap+4]
        step NONE

        mov ecx, 3
        mov esi, bitmap
        mov edi, copied
        cld
        rep movsd
        mov eax, [copied+8]
        mov edx, [copied+4]
        step NONE
        mov ecx, 0
        mov eax, 1
        jecxz skip
        mov eax, 2
skip:   mov ecx, 4
        xor edx, edx
count:  inc edx
        loop count, ecx
        step NONE

; the exchange instructions that the assembler takes with the 386 set; their flags
; are checked apart, as DOSBox leaves most of them clear
        cpu 586                 ; this assembler files CMPXCHG under the Pentium
        mov eax, 5
        mov edx, 7
        xadd eax, edx
        step NONE
        mov ecx, 12
        cmpxchg ecx, edx        ; equal: ECX takes EDX
        step NONE
        mov ecx, 99
        cmpxchg ecx, edx        ; not equal: EAX takes ECX
        step NONE
        mov al, 0F0h
        mov dl, 20h
        xadd dl, al             ; carry out of the byte
        step NONE
        mov [copied], dword 1234h
        mov eax, 1234h
        cmpxchg [copied], ecx
        mov edx, [copied]
        step NONE
        mov eax, 11223344h
        bswap eax
        step NONE
        cpu 386

        mov ax, 4C00h
        int 21h

; prints EAX EDX ECX and the masked flags; the caller pushed FLAGS and the mask
dump:   push bp
        mov bp, sp
        push eax                ; [bp-4]
        push ebx
        push ecx                ; [bp-12]
        push edx                ; [bp-16]
        mov eax, [bp-4]
        call hex32
        mov eax, [bp-16]
        call hex32
        mov eax, [bp-12]
        call hex32
        mov ax, [bp+6]
        and ax, [bp+4]
        mov bx, 4
        call hexdigits
        mov dl, 13
        mov ah, 2
        int 21h
        mov dl, 10
        int 21h
        pop edx
        pop ecx
        pop ebx
        pop eax
        pop bp
        ret 2                   ; drops the mask; the caller takes FLAGS back
hex32:  mov bx, 8
        call hexdigits
        mov dl, ' '
        mov ah, 2
        int 21h
        ret
; prints the low BX hex digits of EAX
hexdigits:
        push eax
        mov cl, bl
        shl cl, 2
        ror eax, cl
.next:  rol eax, 4
        push eax
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .out
        add al, 7
.out:   mov dl, al
        mov ah, 2
        int 21h
        pop eax
        dec bx
        jnz .next
        pop eax
        ret

bytes   db 0F0h, 80h, 34h, 12h, 78h, 56h
bitmap    dd 00000008h, 00F00000h, 0
copied    dd 0, 0, 0
