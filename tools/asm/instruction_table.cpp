/*
 * Builds the table that the encoder looks instructions up in, from compact text rows and a few
 * generated opcode families. Each row names its operand classes and its encoding as short strings,
 * which parseForm turns into a Form of plain values. Table's constructor collects the forms per
 * mnemonic in a hash map, copies some entries under alias names, then moves everything into a
 * vector with a name index beside it. The order in which forms are added is the order in which
 * they are tried, so moving an add call or a row can change the bytes chosen. One Table exists,
 * built on first use and read-only from then on.
 */
#include "instruction_table.h"

#include "lexer.h"
#include "name_index.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace quill::asm86 {
namespace {

// One hand-written form in text shape. The strings are read once, by parseForm, while the Table is
// being built; rows with the same mnemonic need not stand together, but their relative order is
// kept.
struct Row {
    const char* mnemonic;
    // Spelled exactly as in parseOperandClass, case included and with no blank after the comma:
    // "r8" is a class, "AL" one fixed register. An empty string means the form takes no operands.
    const char* operands; // comma-separated operand classes
    // Words are parted by exactly one space. A double space would give parseForm an empty word,
    // which it would pass to std::stoi, and that throws.
    const char* encoding; // hex bytes, /r, /n, +r, ib, iw, id, o32
    // Copied unchanged into Form::cpu.
    Cpu cpu;
};

constexpr Cpu k86 = Cpu::I8086, k186 = Cpu::I186, k386 = Cpu::I386, k486 = Cpu::I486;

// Order matters: the first row that fits is used. Accumulator forms come first,
// then "reg, r/m" before "r/m, reg" (so register-to-register moves use 8Bh/03h/...),
// then sign-extended byte immediates (83h) before full immediates.
const Row kRows[] = {
    {"MOV", "AL,moffs8", "A0", k86},
    {"MOV", "AX,moffs16", "A1", k86},
    {"MOV", "EAX,moffs32", "o32 A1", k386},
    {"MOV", "moffs8,AL", "A2", k86},
    {"MOV", "moffs16,AX", "A3", k86},
    {"MOV", "moffs32,EAX", "o32 A3", k386},
    {"MOV", "r8,rm8", "8A /r", k86},
    {"MOV", "r16,rm16", "8B /r", k86},
    {"MOV", "r32,rm32", "o32 8B /r", k386},
    {"MOV", "rm8,r8", "88 /r", k86},
    {"MOV", "rm16,r16", "89 /r", k86},
    {"MOV", "rm32,r32", "o32 89 /r", k386},
    {"MOV", "r8,imm8", "B0+r ib", k86},
    {"MOV", "r16,imm16", "B8+r iw", k86},
    {"MOV", "r32,imm32", "o32 B8+r id", k386},
    {"MOV", "rm8,imm8", "C6 /0 ib", k86},
    {"MOV", "rm16,imm16", "C7 /0 iw", k86},
    {"MOV", "rm32,imm32", "o32 C7 /0 id", k386},
    {"MOV", "sreg,rm16", "8E /r", k86},
    {"MOV", "rm16,sreg", "8C /r", k86},

    {"TEST", "AL,imm8", "A8 ib", k86},
    {"TEST", "AX,imm16", "A9 iw", k86},
    {"TEST", "EAX,imm32", "o32 A9 id", k386},
    {"TEST", "rm8,r8", "84 /r", k86},
    {"TEST", "rm16,r16", "85 /r", k86},
    {"TEST", "rm32,r32", "o32 85 /r", k386},
    {"TEST", "r8,rm8", "84 /r", k86},
    {"TEST", "r16,rm16", "85 /r", k86},
    {"TEST", "r32,rm32", "o32 85 /r", k386},
    {"TEST", "rm8,imm8", "F6 /0 ib", k86},
    {"TEST", "rm16,imm16", "F7 /0 iw", k86},
    {"TEST", "rm32,imm32", "o32 F7 /0 id", k386},

    {"XCHG", "AX,r16", "90+r", k86},
    {"XCHG", "r16,AX", "90+r", k86},
    {"XCHG", "EAX,r32", "o32 90+r", k386},
    {"XCHG", "r32,EAX", "o32 90+r", k386},
    {"XCHG", "r8,rm8", "86 /r", k86},
    {"XCHG", "rm8,r8", "86 /r", k86},
    {"XCHG", "r16,rm16", "87 /r", k86},
    {"XCHG", "rm16,r16", "87 /r", k86},
    {"XCHG", "r32,rm32", "o32 87 /r", k386},
    {"XCHG", "rm32,r32", "o32 87 /r", k386},

    {"INC", "r16", "40+r", k86},
    {"INC", "r32", "o32 40+r", k386},
    {"INC", "rm8", "FE /0", k86},
    {"INC", "rm16", "FF /0", k86},
    {"INC", "rm32", "o32 FF /0", k386},
    {"DEC", "r16", "48+r", k86},
    {"DEC", "r32", "o32 48+r", k386},
    {"DEC", "rm8", "FE /1", k86},
    {"DEC", "rm16", "FF /1", k86},
    {"DEC", "rm32", "o32 FF /1", k386},

    {"IMUL", "r16,rm16,simm8", "6B /r ib", k186},
    {"IMUL", "r16,rm16,imm16", "69 /r iw", k186},
    {"IMUL", "r32,rm32,simm8", "o32 6B /r ib", k386},
    {"IMUL", "r32,rm32,imm32", "o32 69 /r id", k386},
    {"IMUL", "r16,rm16", "0F AF /r", k386},
    {"IMUL", "r32,rm32", "o32 0F AF /r", k386},

    {"PUSH", "r16", "50+r", k86},
    {"PUSH", "r32", "o32 50+r", k386},
    {"PUSH", "ES", "06", k86},
    {"PUSH", "CS", "0E", k86},
    {"PUSH", "SS", "16", k86},
    {"PUSH", "DS", "1E", k86},
    {"PUSH", "FS", "0F A0", k386},
    {"PUSH", "GS", "0F A8", k386},
    {"PUSH", "rm16", "FF /6", k86},
    {"PUSH", "rm32", "o32 FF /6", k386},
    {"PUSH", "simm8", "6A ib", k186},
    {"PUSH", "imm16", "68 iw", k186},
    {"POP", "r16", "58+r", k86},
    {"POP", "r32", "o32 58+r", k386},
    {"POP", "ES", "07", k86},
    {"POP", "SS", "17", k86},
    {"POP", "DS", "1F", k86},
    {"POP", "FS", "0F A1", k386},
    {"POP", "GS", "0F A9", k386},
    {"POP", "rm16", "8F /0", k86},
    {"POP", "rm32", "o32 8F /0", k386},

    {"LEA", "r16,m", "8D /r", k86},
    {"LEA", "r32,m", "o32 8D /r", k386},
    {"LDS", "r16,m32", "C5 /r", k86},
    {"LES", "r16,m32", "C4 /r", k86},
    {"LSS", "r16,m32", "0F B2 /r", k386},
    {"LFS", "r16,m32", "0F B4 /r", k386},
    {"LGS", "r16,m32", "0F B5 /r", k386},
    {"BOUND", "r16,m32", "62 /r", k186},

    {"IN", "AL,imm8", "E4 ib", k86},
    {"IN", "AX,imm8", "E5 ib", k86},
    {"IN", "EAX,imm8", "o32 E5 ib", k386},
    {"IN", "AL,DX", "EC", k86},
    {"IN", "AX,DX", "ED", k86},
    {"IN", "EAX,DX", "o32 ED", k386},
    {"OUT", "imm8,AL", "E6 ib", k86},
    {"OUT", "imm8,AX", "E7 ib", k86},
    {"OUT", "imm8,EAX", "o32 E7 ib", k386},
    {"OUT", "DX,AL", "EE", k86},
    {"OUT", "DX,AX", "EF", k86},
    {"OUT", "DX,EAX", "o32 EF", k386},

    {"INT", "THREE", "CC", k86},
    {"INT", "imm8", "CD ib", k86},
    {"AAM", "", "D4 0A", k86},
    {"AAM", "imm8", "D4 ib", k86},
    {"AAD", "", "D5 0A", k86},
    {"AAD", "imm8", "D5 ib", k86},
    {"ENTER", "imm16,imm8", "C8 iw ib", k186},

    {"AAA", "", "37", k86},
    {"AAS", "", "3F", k86},
    {"CBW", "", "98", k86},
    {"CWD", "", "99", k86},
    {"CLC", "", "F8", k86},
    {"CLD", "", "FC", k86},
    {"CLI", "", "FA", k86},
    {"CMC", "", "F5", k86},
    {"DAA", "", "27", k86},
    {"DAS", "", "2F", k86},
    {"HLT", "", "F4", k86},
    {"INTO", "", "CE", k86},
    {"IRET", "", "CF", k86},
    {"LAHF", "", "9F", k86},
    {"NOP", "", "90", k86},
    {"POPF", "", "9D", k86},
    {"PUSHF", "", "9C", k86},
    {"SAHF", "", "9E", k86},
    {"STC", "", "F9", k86},
    {"STD", "", "FD", k86},
    {"STI", "", "FB", k86},
    {"WAIT", "", "9B", k86},
    {"FWAIT", "", "9B", k86},
    {"XLATB", "", "D7", k86},
    {"CMPSB", "", "A6", k86},
    {"CMPSW", "", "A7", k86},
    {"LODSB", "", "AC", k86},
    {"LODSW", "", "AD", k86},
    {"MOVSB", "", "A4", k86},
    {"MOVSW", "", "A5", k86},
    {"SCASB", "", "AE", k86},
    {"SCASW", "", "AF", k86},
    {"STOSB", "", "AA", k86},
    {"STOSW", "", "AB", k86},
    {"INSB", "", "6C", k186},
    {"INSW", "", "6D", k186},
    {"OUTSB", "", "6E", k186},
    {"OUTSW", "", "6F", k186},
    {"PUSHA", "", "60", k186},
    {"POPA", "", "61", k186},
    {"LEAVE", "", "C9", k186},
    {"CDQ", "", "o32 99", k386},
    {"CWDE", "", "o32 98", k386},
    {"PUSHAD", "", "o32 60", k386},
    {"POPAD", "", "o32 61", k386},
    {"PUSHFD", "", "o32 9C", k386},
    {"POPFD", "", "o32 9D", k386},
    {"CMPSD", "", "o32 A7", k386},
    {"LODSD", "", "o32 AD", k386},
    {"MOVSD", "", "o32 A5", k386},
    {"SCASD", "", "o32 AF", k386},
    {"STOSD", "", "o32 AB", k386},
    {"INSD", "", "o32 6D", k386},
    {"OUTSD", "", "o32 6F", k386},
    {"IRETD", "", "o32 CF", k386},

    {"MOVZX", "r16,rm8", "0F B6 /r", k386},
    {"MOVZX", "r32,rm8", "o32 0F B6 /r", k386},
    {"MOVZX", "r32,rm16", "o32 0F B7 /r", k386},
    {"MOVSX", "r16,rm8", "0F BE /r", k386},
    {"MOVSX", "r32,rm8", "o32 0F BE /r", k386},
    {"MOVSX", "r32,rm16", "o32 0F BF /r", k386},
    {"BSF", "r16,rm16", "0F BC /r", k386},
    {"BSF", "r32,rm32", "o32 0F BC /r", k386},
    {"BSR", "r16,rm16", "0F BD /r", k386},
    {"BSR", "r32,rm32", "o32 0F BD /r", k386},
    {"SHLD", "rm16,r16,imm8", "0F A4 /r ib", k386},
    {"SHLD", "rm32,r32,imm8", "o32 0F A4 /r ib", k386},
    {"SHLD", "rm16,r16,CL", "0F A5 /r", k386},
    {"SHLD", "rm32,r32,CL", "o32 0F A5 /r", k386},
    {"SHRD", "rm16,r16,imm8", "0F AC /r ib", k386},
    {"SHRD", "rm32,r32,imm8", "o32 0F AC /r ib", k386},
    {"SHRD", "rm16,r16,CL", "0F AD /r", k386},
    {"SHRD", "rm32,r32,CL", "o32 0F AD /r", k386},
    // CMPXCHG and XADD came with the 486; they are taken from .386 on, where the editor's
    // keyword list files them, and the runner's 386 executes them.
    {"CMPXCHG", "rm8,r8", "0F B0 /r", k386},
    {"CMPXCHG", "rm16,r16", "0F B1 /r", k386},
    {"CMPXCHG", "rm32,r32", "o32 0F B1 /r", k386},
    {"XADD", "rm8,r8", "0F C0 /r", k386},
    {"XADD", "rm16,r16", "0F C1 /r", k386},
    {"XADD", "rm32,r32", "o32 0F C1 /r", k386},
    {"BSWAP", "r32", "o32 0F C8+r", k486},
};

// A group of instructions that differ only in a small number. The constructor writes their rows
// out, using the digit as the /n of the ModRM byte and, for kAlu and kBitTest, also to work out
// opcodes.
struct Family {
    const char* mnemonic;
    int digit;
};

// ADD OR ADC SBB AND SUB XOR CMP share one shape: opcode base 8*n, and /n.
const Family kAlu[] = {{"ADD", 0}, {"OR", 1},  {"ADC", 2}, {"SBB", 3},
                       {"AND", 4}, {"SUB", 5}, {"XOR", 6}, {"CMP", 7}};
// IMUL also has rows in kRows. These one-operand forms are added first, and the two- and
// three-operand ones are appended later to the same entry.
const Family kUnary[] = {{"NOT", 2}, {"NEG", 3}, {"MUL", 4}, {"IMUL", 5}, {"DIV", 6}, {"IDIV", 7}};
// SHL and SAL are two names for one operation and share digit 4. Digit 6 is left out.
const Family kShift[] = {{"ROL", 0}, {"ROR", 1}, {"RCL", 2}, {"RCR", 3},
                         {"SHL", 4}, {"SAL", 4}, {"SHR", 5}, {"SAR", 7}};
// The digits must stay within 4 to 7, because the constructor uses digit - 4 as an index into
// kRegOp.
const Family kBitTest[] = {{"BT", 4}, {"BTS", 5}, {"BTR", 6}, {"BTC", 7}};

// Turns one operand word of a row into its Opd. The scan over the list is linear, which costs
// little because it runs only while the table is built.
Opd parseOperandClass(std::string_view s) {
    static const std::pair<const char*, Opd> kNames[] = {
        {"r8", Opd::R8},         {"r16", Opd::R16},         {"r32", Opd::R32},
        {"rm8", Opd::RM8},       {"rm16", Opd::RM16},       {"rm32", Opd::RM32},
        {"m", Opd::M},           {"m16", Opd::M16},         {"m32", Opd::M32},
        {"moffs8", Opd::MOFFS8}, {"moffs16", Opd::MOFFS16}, {"moffs32", Opd::MOFFS32},
        {"AL", Opd::AL},         {"AX", Opd::AX},           {"EAX", Opd::EAX},
        {"CL", Opd::CL},         {"DX", Opd::DX},           {"ES", Opd::ES},
        {"CS", Opd::CS},         {"SS", Opd::SS},           {"DS", Opd::DS},
        {"FS", Opd::FS},         {"GS", Opd::GS},           {"sreg", Opd::SREG},
        {"ONE", Opd::ONE},       {"THREE", Opd::THREE},     {"imm8", Opd::IMM8},
        {"imm16", Opd::IMM16},   {"imm32", Opd::IMM32},     {"simm8", Opd::SIMM8},
    };
    // The whole word is compared, so "m" does not match "m16" and the order of the list does not
    // matter.
    for (const auto& [name, opd] : kNames)
        if (s == name) return opd;
    // The view is not null-terminated (it may be followed by a comma and more operands), so the
    // length goes along as the precision.
    std::fprintf(stderr, "instruction table: unknown operand class %.*s\n", int(s.size()),
                 s.data());
    // A misspelt class does not stop the build: the operand still counts in opCount, but with
    // class None.
    return Opd::None;
}

// Reads a row's two strings into a Form. For "rm16,simm8" and "83 /5 ib" it gives two operands,
// opcode {83h}, modrmDigit 5 and one immediate of size 1. The Form keeps no pointer into the
// strings, so add can pass temporaries.
Form parseForm(const char* operands, const char* encoding, Cpu cpu) {
    Form f;
    f.cpu = cpu;
    std::string_view ops(operands);
    // Form::ops has room for three operands, so reading stops there. An empty string skips the
    // loop and leaves opCount at 0.
    while (!ops.empty() && f.opCount < 3) {
        size_t comma = ops.find(',');
        // Without a comma, substr(0, npos) takes all that is left, which is the last operand.
        f.ops[f.opCount++] = parseOperandClass(ops.substr(0, comma));
        if (comma == std::string_view::npos) break;
        ops.remove_prefix(comma + 1);
    }
    std::string_view enc(encoding);
    while (!enc.empty()) {
        size_t sp = enc.find(' ');
        std::string_view w = enc.substr(0, sp);
        // Drops the word and the space after it. The last word has no space after it, and the
        // empty view then ends the loop.
        enc = sp == std::string_view::npos ? std::string_view() : enc.substr(sp + 1);
        // The marker words are tested first because whatever is left over is read as a hex byte.
        if (w == "o32")
            f.opsize32 = true;
        else if (w == "/r")
            f.modrmReg = true;
        else if (w.size() == 2 && w[0] == '/')
            f.modrmDigit = w[1] - '0';
        else if (w == "ib")
            f.immSizes[f.immCount++] = 1;
        else if (w == "iw")
            f.immSizes[f.immCount++] = 2;
        else if (w == "id")
            f.immSizes[f.immCount++] = 4;
        else {
            // "B8+r" is an opcode byte with a register number to be added: plusReg is set and only
            // "B8" goes on to the hex conversion. In "0F C8+r" the mark belongs to the second
            // byte, the last one stored.
            if (w.size() == 4 && w.substr(2) == "+r") {
                f.plusReg = true;
                w = w.substr(0, 2);
            }
            // Bytes are stored in the order written, so "0F AF" becomes {0Fh, AFh}. Form::opcode
            // holds three, and the rows here use one or two. Fixed operand bytes count as opcode
            // too: AAM without an operand is the pair D4h, 0Ah.
            f.opcode[f.opcodeLen++] = uint8_t(std::stoi(std::string(w), nullptr, 16));
        }
    }
    // Whatever the encoding did not mention keeps its default, such as modrmDigit -1 for no /n.
    return f;
}

// Owns all the instruction entries. It has two phases: the constructor fills map_, where entries
// are found by name and can still grow, and freeze moves them to list_ and index_, which serve the
// lookups.
class Table {
public:
    // The sequence matters: generated families, then kRows, then aliases that copy finished
    // entries, then freeze. Within a family the add calls follow the same order of preference as
    // kRows.
    Table() {
        char buf[32];
        for (const auto& a : kAlu) {
            // Each ALU instruction owns a block of eight opcodes. For SUB, digit 5, the block
            // starts at 40, which is 28h.
            int b = a.digit * 8;
            // Gives the opcode at place x in the block as two hex digits: for SUB, op(4) is "2C".
            // It returns a string of its own because buf is overwritten by the next call.
            auto op = [&](int x) {
                std::snprintf(buf, sizeof buf, "%02X", b + x);
                return std::string(buf);
            };
            std::string d = "/" + std::to_string(a.digit);
            add(a.mnemonic, "AL,imm8", op(4) + " ib", k86);
            add(a.mnemonic, "AX,imm16", op(5) + " iw", k86);
            add(a.mnemonic, "EAX,imm32", "o32 " + op(5) + " id", k386);
            // The register forms use places 0 to 3 of the block: bit 0 tells byte from word or
            // dword, and bit 1 set means the register is the destination. For SUB, "r16,rm16" is
            // 2Bh and "rm16,r16" is 29h.
            add(a.mnemonic, "r8,rm8", op(2) + " /r", k86);
            add(a.mnemonic, "r16,rm16", op(3) + " /r", k86);
            add(a.mnemonic, "r32,rm32", "o32 " + op(3) + " /r", k386);
            add(a.mnemonic, "rm8,r8", op(0) + " /r", k86);
            add(a.mnemonic, "rm16,r16", op(1) + " /r", k86);
            add(a.mnemonic, "rm32,r32", "o32 " + op(1) + " /r", k386);
            // The immediate forms share opcodes 80h, 81h and 83h across the whole family, so only
            // the /n digit tells ADD from CMP here.
            add(a.mnemonic, "rm8,imm8", "80 " + d + " ib", k86);
            // Has to come before the imm16 form, since a small value fits both. CMP BX,5 takes
            // three bytes as 83 /7 ib and four as 81 /7 iw.
            add(a.mnemonic, "rm16,simm8", "83 " + d + " ib", k86);
            add(a.mnemonic, "rm16,imm16", "81 " + d + " iw", k86);
            add(a.mnemonic, "rm32,simm8", "o32 83 " + d + " ib", k386);
            add(a.mnemonic, "rm32,imm32", "o32 81 " + d + " id", k386);
        }
        // These also share their opcodes, F6h for bytes and F7h for words and dwords, and are told
        // apart by the digit alone. TEST in kRows uses /0 of the same two opcodes.
        for (const auto& u : kUnary) {
            std::string d = "/" + std::to_string(u.digit);
            add(u.mnemonic, "rm8", "F6 " + d, k86);
            add(u.mnemonic, "rm16", "F7 " + d, k86);
            add(u.mnemonic, "rm32", "o32 F7 " + d, k386);
        }
        for (const auto& s : kShift) {
            std::string d = "/" + std::to_string(s.digit);
            // The count of one has its own opcode without an immediate byte and is added before
            // imm8. A literal 1 therefore meets a form that the 8086 has, while the imm8 forms
            // need a 186.
            add(s.mnemonic, "rm8,ONE", "D0 " + d, k86);
            add(s.mnemonic, "rm16,ONE", "D1 " + d, k86);
            add(s.mnemonic, "rm32,ONE", "o32 D1 " + d, k386);
            add(s.mnemonic, "rm8,CL", "D2 " + d, k86);
            add(s.mnemonic, "rm16,CL", "D3 " + d, k86);
            add(s.mnemonic, "rm32,CL", "o32 D3 " + d, k386);
            add(s.mnemonic, "rm8,imm8", "C0 " + d + " ib", k186);
            add(s.mnemonic, "rm16,imm8", "C1 " + d + " ib", k186);
            add(s.mnemonic, "rm32,imm8", "o32 C1 " + d + " ib", k386);
        }
        for (const auto& b : kBitTest) {
            // Opcodes of the register forms, in the order of digits 4 to 7: BT, digit 4, takes
            // "A3" and BTC, digit 7, takes "BB". The imm8 forms below share 0F BA and differ by
            // /n.
            static const char* const kRegOp[] = {"A3", "AB", "B3", "BB"};
            std::string r = std::string("0F ") + kRegOp[b.digit - 4] + " /r";
            std::string d = "/" + std::to_string(b.digit);
            add(b.mnemonic, "rm16,r16", r, k386);
            add(b.mnemonic, "rm32,r32", "o32 " + r, k386);
            add(b.mnemonic, "rm16,imm8", "0F BA " + d + " ib", k386);
            add(b.mnemonic, "rm32,imm8", "o32 0F BA " + d + " ib", k386);
        }
        // The position in this list is the processor's condition number, so the names must not be
        // reordered. "E" stands at 4, which makes SETE 0F 94.
        static const char* const kCond[] = {"O", "NO", "B", "AE", "E", "NE", "BE", "A",
                                            "S", "NS", "P", "NP", "L", "GE", "LE", "G"};
        for (int cc = 0; cc < 16; ++cc) {
            std::snprintf(buf, sizeof buf, "0F %02X /0", 0x90 + cc);
            add(std::string("SET") + kCond[cc], "rm8", buf, k386);
        }
        // Appended after the generated forms. IMUL is the one mnemonic that gets forms from both
        // sources.
        for (const auto& r : kRows) add(r.mnemonic, r.operands, r.encoding, r.cpu);
        // aliases
        alias("SETC", "SETB");
        // The aliases copy entries made by the SETcc loop, so they must stay below it.
        alias("SETNAE", "SETB");
        alias("SETNB", "SETAE");
        alias("SETNC", "SETAE");
        alias("SETZ", "SETE");
        alias("SETNZ", "SETNE");
        alias("SETNA", "SETBE");
        alias("SETNBE", "SETA");
        alias("SETPE", "SETP");
        alias("SETPO", "SETNP");
        alias("SETNGE", "SETL");
        alias("SETNL", "SETGE");
        alias("SETNG", "SETLE");
        alias("SETNLE", "SETG");
        // Must come last. An add or alias after it would only reach map_, which lookups do not
        // read.
        freeze();
    }

    // Returns a pointer into list_. It stays good as long as the Table lives, since list_ no
    // longer changes once the constructor is done. A negative index means the name is not in the
    // table.
    const Mnemonic* find(std::string_view name) const {
        int i = index_.find(name);
        return i < 0 ? nullptr : &list_[size_t(i)];
    }
    const std::vector<Mnemonic>& list() const { return list_; }

private:
    std::unordered_map<std::string, Mnemonic> map_; // while building
    // Entries stand in the iteration order of the hash map, not in the order of the rows, so
    // callers must not read a meaning into positions. Within an entry the forms do keep their
    // order.
    std::vector<Mnemonic> list_;
    NameIndex index_;

    void freeze() {
        for (auto& [name, m] : map_) {
            // The name is indexed before the push, while list_.size() is still the position the
            // entry is about to get.
            index_.insert(name, int(list_.size()));
            // Moves the forms over instead of copying them. The map's key is a separate string and
            // is not touched by this.
            list_.push_back(std::move(m));
        }
        map_.clear();
    }

    // Appends one form to the mnemonic's entry, creating the entry on first use. Calls for the
    // same mnemonic may be spread out; their order alone decides the order of the forms.
    void add(const std::string& m, const std::string& ops, const std::string& enc, Cpu cpu) {
        Mnemonic& mn = map_[m];
        mn.name = m;
        mn.forms.push_back(parseForm(ops.c_str(), enc.c_str(), cpu));
        // Only RM8 and MOFFS8 count as a byte form. IN, whose byte operand is the fixed register
        // AL, leaves the flag false, while one "rm8" form among several is enough to set it for
        // the whole mnemonic.
        for (int i = 0; i < mn.forms.back().opCount; ++i)
            if (mn.forms.back().ops[i] == Opd::RM8 || mn.forms.back().ops[i] == Opd::MOFFS8)
                mn.hasByteForm = true;
    }
    // Gives the entry `of` a second name by copying its forms and flags as they are now; forms
    // added to `of` later would not reach the copy. `of` must already exist, because map_[of]
    // would otherwise create an empty entry.
    void alias(const char* name, const char* of) {
        Mnemonic m = map_[of];
        m.name = name;
        map_[name] = m;
    }
};

// The static is built by the first caller, and the language guarantees that this happens once even
// when threads race for it. Pointers and references handed out below stay valid until the
// program's statics are destroyed.
const Table& table() {
    static const Table t;
    return t;
}

} // namespace

const Mnemonic* findMnemonic(std::string_view upperName) {
    return table().find(upperName);
}

// The reference is to the shared table itself, so the pointers findMnemonic returns are addresses
// of elements of this vector.
const std::vector<Mnemonic>& allMnemonics() {
    return table().list();
}

// The source directive that selects a CPU level. I8086 has no case of its own and takes the
// default, as would any value outside the enum.
const char* cpuDirective(Cpu cpu) {
    switch (cpu) {
    case Cpu::I186:
        return ".186";
    case Cpu::I286:
        return ".286";
    case Cpu::I386:
        return ".386";
    case Cpu::I486:
        return ".486";
    default:
        return ".8086";
    }
}

} // namespace quill::asm86
