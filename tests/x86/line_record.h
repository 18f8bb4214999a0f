#pragma once
// The record of what the debugger's A command makes of lines: each form's sample
// lines and lines of the command's own syntax (prefixes alone, far targets, [n]
// addresses, words that are no instruction), on each processor, as bytes or as the
// message given.

#include "form_lines.h"
#include "line_assembler.h"
#include "support/hex_bytes.h"

#include <string>

namespace x86_test {

inline std::string lineRecord() {
    using quill::asm86::LineCpu;
    static const char* const kOwnSyntax[] = {
        "ES:",
        "FS:",
        "LOCK",
        "REP",
        "REPNE",
        "WAIT",
        "rep movsb",
        "lock inc word ptr [bx]",
        "ES: MOV AX,[BX]",
        "MOV AX,[100]",
        "MOV AX,DS:[BP]",
        "MOV AX,SS:[BP]",
        "MOV AX,DS:[BX]",
        "JMP FAR 1234:5678",
        "CALL FAR [BX]",
        "jmp short 100",
        "jne near 1100",
        "LOOP 1002",
        "JCXZ 0F80",
        "DB 1,2,3",
        "DW 1234,'AB'",
        "XLAT",
        "MOVS BYTE PTR ES:[DI],[SI]",
        "LODS WORD PTR [SI]",
        "JUNK 100",
        "JX 100",
        "J",
        "MOVZX AX,WORD PTR [BX]",
        "ESC 1,[BX]",
        "SETAE [BX]",
        "MOV AX,BL",
        "INC [BX]",
        "MOV [BX],[SI]",
        "JMP 12345",
        "INT 100",
    };
    std::string out;
    auto add = [&](const std::string& line) {
        for (LineCpu cpu : {LineCpu::I8086, LineCpu::I186, LineCpu::I386}) {
            auto r = quill::asm86::assembleLine(line, 0x2000, kOffset, cpu);
            out += line + " | " +
                   (cpu == LineCpu::I8086  ? "8086"
                    : cpu == LineCpu::I186 ? "186"
                                           : "386") +
                   " | ";
            out += r.ok ? quill::test::hexBytes(r.bytes) : "error: " + r.error;
            out += "\n";
        }
    };
    for (const SampleLine& s : sampleLines()) add(s.line);
    for (const char* line : kOwnSyntax) add(line);
    return out;
}

} // namespace x86_test
