#pragma once
// The two keyword vocabularies, each one comma-separated string, used exactly as stored.
// The engine inserts each in its stored form and lower-cased.

#include "platform/core/charformat.h"

inline constexpr char kDirectiveList[] = "ALIGN,ASSUME,BYTE,DB,DD,DF,DQ,DT,DW,END,ENDF,ENDP,ENDS,"
                                         "PAGE,PROC,REPT,SEGMENT,TITLE,MARCO,NAME,GROUP";

inline constexpr char kInstructionList[] =
    "ADC,ADD,DEC,DIV,IDIV,IMUL,INC,MUL,NEG,SBB,SUB,XADD,AAA,AAD,AAM,AAS,DAA,DAS,RCL,SAR,RCR,SHL,"
    "ROL,SHR,ROR,SHLD,SAL,SHRD,BSF,BSR,CMPXCHG,BT,BTC,BTR,BTS,CMPXCHG8B,CMP,TEST,CMPSn,LDS,MOVS,"
    "LEA,MOVSX,LES,MOVZX,LODS,STOS,LSS,XCHG,MOV,XLT,CLC,PUSHF,CLD,SAHF,CLI,STC,CMC,CTD,LAHF,STI,"
    "POPF,IN,OUT,INSn,OUTSn,AND,OR,NOT,XOR,LOOP,LOOPNZ,LOOPE,LOOPNEW,LOOPZ,LOOPNZW,LOOPNE,HLT,NOP,"
    "LOCK,WAIT,ENTER,POPA,LEAVE,PUSH,POP,PUSHA,POPF,PUSHF,CMPS,REPZ,LODS,REPNE,MOVS,REPNZ,REP,SCAS,"
    "REPE,STOS,INTO,JNC,JA,JNE,JAE,JNG,JB,JNGE,JBE,JNL,JC,JNLE,JCXZ,JNO,JE,JNP,JG,JNS,JGE,JNZ,JL,"
    "JO,JLE,JP,JNA,JPE,JNAE,JPO,JNB,JS,JNBE,JZ,CALL,JMP,INT,RET,IRET,RETN,RETF,CBW,CDQ,CWD,CWDE";

// The registers: not coloured, but offered for completion with the keywords.
inline constexpr char kRegisterList[] =
    "AX,BX,CX,DX,AH,AL,BH,BL,CH,CL,DH,DL,SI,DI,BP,SP,CS,DS,ES,SS,FS,GS,IP,"
    "EAX,EBX,ECX,EDX,ESI,EDI,EBP,ESP";

inline constexpr COLORREF kDirectiveColor = RGB(155, 45, 202);
inline constexpr COLORREF kInstructionColor = RGB(0, 0, 255);
