#include "disassembler.h"

#include <cstdio>

namespace quill::disasm {

namespace {

const char* const kReg8[8] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
const char* const kReg16[8] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
const char* const kReg32[8] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
const char* const kSeg[8] = {"ES", "CS", "SS", "DS", "FS", "GS", "?", "?"};
const char* const kCond[16] = {"O", "NO", "B",  "NB", "Z", "NZ", "BE", "A",
                               "S", "NS", "PE", "PO", "L", "GE", "LE", "G"};
const char* const kAlu[8] = {"ADD", "OR", "ADC", "SBB", "AND", "SUB", "XOR", "CMP"};
const char* const kShift[8] = {"ROL", "ROR", "RCL", "RCR", "SHL", "SHR", nullptr, "SAR"};

std::string hex(uint32_t v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

// A signed byte as the debugger writes sign-extended immediates: +05, -01.
std::string signedByte(uint8_t v) {
    int s = int8_t(v);
    return (s < 0 ? "-" : "+") + hex(uint32_t(s < 0 ? -s : s), 2);
}

class Decoder {
public:
    Decoder(const uint8_t* code, size_t available, uint16_t ip)
        : code_(code), available_(available), ip_(ip) {}

    Instruction run();

private:
    // Operand kinds of the one-byte and two-byte opcode forms.
    enum Kind { Eb, Ev, Ew, Gb, Gv, Gw, Sw, Ib, Iv, Iw, SIb, Jb, Jv, Ap, Ob, Ov, M, Mp, Reg };

    bool more() const { return pos_ < available_; }
    uint8_t peek() const { return pos_ < available_ ? code_[pos_] : 0; }
    uint8_t byte() {
        if (pos_ >= available_) truncated_ = true;
        return pos_ < available_ ? code_[pos_++] : (pos_++, 0);
    }
    uint16_t word() {
        uint16_t lo = byte();
        return uint16_t(lo | (byte() << 8));
    }
    uint32_t dword() {
        uint32_t lo = word();
        return lo | (uint32_t(word()) << 16);
    }
    void modrm() {
        if (haveModrm_) return;
        haveModrm_ = true;
        uint8_t b = byte();
        mod_ = b >> 6;
        reg_ = (b >> 3) & 7;
        rm_ = b & 7;
        if (mod_ != 3) memoryOperand();
    }
    void memoryOperand();
    std::string rmText(int size);
    std::string memText(int size, bool sizeWord);
    std::string operand(Kind k);
    std::string regName(int r, int size) const {
        return size == 1 ? kReg8[r] : size == 4 ? kReg32[r] : kReg16[r];
    }
    int vSize() const { return op32_ ? 4 : 2; }
    bool simple(uint8_t op);
    bool twoByte();
    void set(const char* mnemonic, std::initializer_list<Kind> kinds = {});
    void setText(std::string mnemonic, std::string operands = {}) {
        out_.mnemonic = std::move(mnemonic);
        out_.operands = std::move(operands);
    }
    void invalid() { invalid_ = true; }

    const uint8_t* code_;
    size_t available_;
    uint16_t ip_;
    size_t pos_ = 0;
    bool truncated_ = false, invalid_ = false;
    int segOverride_ = -1;
    int rep_ = 0;
    bool op32_ = false, addr32_ = false;
    bool haveModrm_ = false;
    int mod_ = 0, reg_ = 0, rm_ = 0;
    bool sizeNeeded_ = false; // no register operand tells the memory operand's size
    int regFromOpcode_ = 0;
    std::string memBody_; // "[BX+SI+02]" without segment or size
    Instruction out_;
};

void Decoder::memoryOperand() {
    MemoryRef& m = out_.memory;
    m.present = true;
    m.addr32 = addr32_;
    std::string body;
    auto addDisp = [&](uint32_t d, int bytes, bool alone) {
        if (alone) {
            body += hex(d, bytes * 2);
        } else if (bytes == 1) {
            body += signedByte(uint8_t(d));
        } else {
            body += "+" + hex(d, bytes * 2);
        }
    };
    if (!addr32_) {
        static const int kBase[8] = {3, 3, 5, 5, -1, -1, 5, 3};
        static const int kIndex[8] = {6, 7, 6, 7, 6, 7, -1, -1};
        if (mod_ == 0 && rm_ == 6) {
            m.displacement = word();
            m.segment = kDS;
            body = "[" + hex(m.displacement, 4) + "]";
        } else {
            m.base = kBase[rm_];
            m.index = kIndex[rm_];
            m.segment = m.base == 5 ? kSS : kDS;
            body = "[";
            if (m.base >= 0) body += kReg16[m.base];
            if (m.index >= 0) body += std::string(m.base >= 0 ? "+" : "") + kReg16[m.index];
            if (mod_ == 1) {
                m.displacement = uint32_t(int32_t(int8_t(byte()))) & 0xFFFF;
                addDisp(uint8_t(m.displacement), 1, false);
            } else if (mod_ == 2) {
                m.displacement = word();
                addDisp(m.displacement, 2, false);
            }
            body += "]";
        }
    } else {
        int base = rm_, index = -1, scale = 1;
        if (rm_ == 4) {
            uint8_t sib = byte();
            scale = 1 << (sib >> 6);
            index = (sib >> 3) & 7;
            if (index == 4) index = -1;
            base = sib & 7;
            if (base == 5 && mod_ == 0) base = -1;
        } else if (rm_ == 5 && mod_ == 0) {
            base = -1;
        }
        m.base = base;
        m.index = index;
        m.scale = scale;
        m.segment = (base == 4 || base == 5) ? kSS : kDS;
        body = "[";
        if (base >= 0) body += kReg32[base];
        if (index >= 0) {
            if (base >= 0) body += "+";
            body += kReg32[index];
            if (scale > 1) body += "*" + std::to_string(scale);
        }
        bool alone = base < 0 && index < 0;
        if (mod_ == 1) {
            m.displacement = uint32_t(int32_t(int8_t(byte())));
            addDisp(uint8_t(m.displacement), 1, false);
        } else if (mod_ == 2 || base < 0) {
            m.displacement = dword();
            addDisp(m.displacement, 4, alone);
        }
        body += "]";
    }
    if (segOverride_ >= 0) m.segment = segOverride_;
    memBody_ = body;
}

std::string Decoder::memText(int size, bool sizeWord) {
    std::string s;
    if (sizeWord)
        s = size == 1 ? "BYTE PTR " : size == 2 ? "WORD PTR " : size == 4 ? "DWORD PTR " : "";
    if (segOverride_ >= 0) s += std::string(kSeg[segOverride_]) + ":";
    return s + memBody_;
}

std::string Decoder::rmText(int size) {
    modrm();
    if (mod_ == 3) return regName(rm_, size);
    if (out_.memory.size == 0) out_.memory.size = size;
    return memText(size, sizeNeeded_);
}

std::string Decoder::operand(Kind k) {
    switch (k) {
    case Eb:
        return rmText(1);
    case Ev:
        return rmText(vSize());
    case Ew:
        return rmText(2);
    case Gb:
        modrm();
        return kReg8[reg_];
    case Gv:
        modrm();
        return regName(reg_, vSize());
    case Gw:
        modrm();
        return kReg16[reg_];
    case Sw:
        modrm();
        if (reg_ > 5) invalid();
        return kSeg[reg_];
    case Ib:
        return hex(byte(), 2);
    case SIb:
        return signedByte(byte());
    case Iw:
        return hex(word(), 4);
    case Iv:
        return op32_ ? hex(dword(), 8) : hex(word(), 4);
    case Jb: {
        int8_t d = int8_t(byte());
        return hex(uint16_t(ip_ + pos_ + d), 4);
    }
    case Jv: {
        uint32_t d = op32_ ? dword() : word();
        uint32_t t = uint32_t(ip_ + pos_ + d);
        return op32_ ? hex(t, 8) : hex(t & 0xFFFF, 4);
    }
    case Ap: {
        uint32_t off = op32_ ? dword() : word();
        uint16_t seg = word();
        return hex(seg, 4) + ":" + hex(off, op32_ ? 8 : 4);
    }
    case Ob:
    case Ov: {
        MemoryRef& m = out_.memory;
        m.present = true;
        m.addr32 = addr32_;
        m.displacement = addr32_ ? dword() : word();
        m.segment = segOverride_ >= 0 ? segOverride_ : kDS;
        m.size = k == Ob ? 1 : vSize();
        memBody_ = "[" + hex(m.displacement, addr32_ ? 8 : 4) + "]";
        return memText(m.size, false);
    }
    case M:
    case Mp:
        modrm();
        if (mod_ == 3) invalid();
        if (k == Mp) out_.memory.size = op32_ ? 6 : 4;
        return memText(0, false);
    case Reg:
        return regName(regFromOpcode_, vSize());
    }
    return {};
}

void Decoder::set(const char* mnemonic, std::initializer_list<Kind> kinds) {
    // The size is spelt out when no operand is a register of known size.
    bool reg = false;
    for (Kind k : kinds)
        if (k == Gb || k == Gv || k == Gw || k == Sw || k == Reg) reg = true;
    sizeNeeded_ = !reg;
    std::string ops;
    for (Kind k : kinds) {
        if (!ops.empty()) ops += ",";
        ops += operand(k);
    }
    setText(mnemonic, ops);
}

// The string instructions: B/W/D by operand size.
std::string stringName(const char* base, uint8_t op, bool op32) {
    return std::string(base) + ((op & 1) == 0 ? "B" : op32 ? "D" : "W");
}

bool Decoder::simple(uint8_t op) {
    const bool wide = op & 1;
    if (op < 0x40 && (op & 7) < 6) {
        static const Kind kForms[6][2] = {{Eb, Gb}, {Ev, Gv},  {Gb, Eb},
                                          {Gv, Ev}, {Reg, Ib}, {Reg, Iv}};
        const char* name = kAlu[op >> 3];
        int form = op & 7;
        if (form == 4) {
            setText(name, "AL," + operand(Ib));
        } else if (form == 5) {
            std::string acc = op32_ ? "EAX" : "AX";
            setText(name, acc + "," + operand(Iv));
        } else {
            set(name, {kForms[form][0], kForms[form][1]});
        }
        return true;
    }
    switch (op) {
    case 0x06:
    case 0x0E:
    case 0x16:
    case 0x1E:
        setText("PUSH", kSeg[op >> 3]);
        return true;
    case 0x07:
    case 0x17:
    case 0x1F:
        setText("POP", kSeg[op >> 3]);
        return true;
    case 0x27:
        setText("DAA");
        return true;
    case 0x2F:
        setText("DAS");
        return true;
    case 0x37:
        setText("AAA");
        return true;
    case 0x3F:
        setText("AAS");
        return true;
    default:
        break;
    }
    if (op >= 0x40 && op <= 0x5F) {
        static const char* const kNames[4] = {"INC", "DEC", "PUSH", "POP"};
        regFromOpcode_ = op & 7;
        set(kNames[(op - 0x40) >> 3], {Reg});
        return true;
    }
    if (op >= 0x70 && op <= 0x7F) {
        set((std::string("J") + kCond[op & 15]).c_str(), {Jb});
        return true;
    }
    if (op >= 0x91 && op <= 0x97) {
        regFromOpcode_ = op & 7;
        setText("XCHG", std::string(op32_ ? "EAX," : "AX,") + operand(Reg));
        return true;
    }
    if (op >= 0xB0 && op <= 0xB7) {
        setText("MOV", std::string(kReg8[op & 7]) + "," + operand(Ib));
        return true;
    }
    if (op >= 0xB8 && op <= 0xBF) {
        regFromOpcode_ = op & 7;
        set("MOV", {Reg, Iv});
        return true;
    }
    if (op >= 0xD8 && op <= 0xDF) {
        // Coprocessor instructions: the escape number and the operand.
        modrm();
        int number = ((op & 7) << 3) | reg_;
        std::string o = mod_ == 3 ? regName(rm_, 2) : memText(0, false);
        setText("ESC", hex(uint32_t(number), 2) + "," + o);
        return true;
    }
    const std::string acc = op32_ ? "EAX" : "AX";
    switch (op) {
    case 0x60:
        setText(op32_ ? "PUSHAD" : "PUSHA");
        return true;
    case 0x61:
        setText(op32_ ? "POPAD" : "POPA");
        return true;
    case 0x62:
        set("BOUND", {Gv, M});
        return true;
    case 0x68:
        set("PUSH", {Iv});
        return true;
    case 0x69:
        set("IMUL", {Gv, Ev, Iv});
        return true;
    case 0x6A:
        set("PUSH", {SIb});
        return true;
    case 0x6B:
        set("IMUL", {Gv, Ev, SIb});
        return true;
    case 0x6C:
    case 0x6D:
        setText(stringName("INS", op, op32_));
        return true;
    case 0x6E:
    case 0x6F:
        setText(stringName("OUTS", op, op32_));
        return true;
    case 0x80:
    case 0x82:
        modrm();
        set(kAlu[reg_], {Eb, Ib});
        return true;
    case 0x81:
        modrm();
        set(kAlu[reg_], {Ev, Iv});
        return true;
    case 0x83:
        modrm();
        set(kAlu[reg_], {Ev, SIb});
        return true;
    case 0x84:
    case 0x85:
        set("TEST", {wide ? Ev : Eb, wide ? Gv : Gb});
        return true;
    case 0x86:
    case 0x87:
        set("XCHG", {wide ? Gv : Gb, wide ? Ev : Eb});
        return true;
    case 0x88:
    case 0x89:
        set("MOV", {wide ? Ev : Eb, wide ? Gv : Gb});
        return true;
    case 0x8A:
    case 0x8B:
        set("MOV", {wide ? Gv : Gb, wide ? Ev : Eb});
        return true;
    case 0x8C:
        set("MOV", {Ew, Sw});
        return true;
    case 0x8D:
        set("LEA", {Gv, M});
        return true;
    case 0x8E:
        set("MOV", {Sw, Ew});
        return true;
    case 0x8F:
        modrm();
        if (reg_ != 0) return false;
        set("POP", {Ev});
        return true;
    case 0x90:
        setText("NOP");
        return true;
    case 0x98:
        setText(op32_ ? "CWDE" : "CBW");
        return true;
    case 0x99:
        setText(op32_ ? "CDQ" : "CWD");
        return true;
    case 0x9A:
        set("CALL", {Ap});
        out_.runsOver = true;
        return true;
    case 0x9B:
        setText("WAIT");
        return true;
    case 0x9C:
        setText(op32_ ? "PUSHFD" : "PUSHF");
        return true;
    case 0x9D:
        setText(op32_ ? "POPFD" : "POPF");
        return true;
    case 0x9E:
        setText("SAHF");
        return true;
    case 0x9F:
        setText("LAHF");
        return true;
    case 0xA0:
        setText("MOV", "AL," + operand(Ob));
        return true;
    case 0xA1:
        setText("MOV", acc + "," + operand(Ov));
        return true;
    case 0xA2:
        setText("MOV", operand(Ob) + ",AL");
        return true;
    case 0xA3:
        setText("MOV", operand(Ov) + "," + acc);
        return true;
    case 0xA4:
    case 0xA5:
        setText(stringName("MOVS", op, op32_));
        return true;
    case 0xA6:
    case 0xA7:
        setText(stringName("CMPS", op, op32_));
        return true;
    case 0xA8:
        setText("TEST", "AL," + operand(Ib));
        return true;
    case 0xA9:
        setText("TEST", acc + "," + operand(Iv));
        return true;
    case 0xAA:
    case 0xAB:
        setText(stringName("STOS", op, op32_));
        return true;
    case 0xAC:
    case 0xAD:
        setText(stringName("LODS", op, op32_));
        return true;
    case 0xAE:
    case 0xAF:
        setText(stringName("SCAS", op, op32_));
        return true;
    case 0xC0:
    case 0xC1:
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3: {
        modrm();
        const char* name = kShift[reg_];
        if (!name) return false;
        Kind target = wide ? Ev : Eb;
        if (op <= 0xC1)
            set(name, {target, Ib});
        else {
            sizeNeeded_ = true;
            setText(name, operand(target) + (op <= 0xD1 ? ",1" : ",CL"));
        }
        return true;
    }
    case 0xC2:
        set("RET", {Iw});
        return true;
    case 0xC3:
        setText("RET");
        return true;
    case 0xC4:
        set("LES", {Gv, Mp});
        return true;
    case 0xC5:
        set("LDS", {Gv, Mp});
        return true;
    case 0xC6:
    case 0xC7:
        modrm();
        if (reg_ != 0) return false;
        set("MOV", {wide ? Ev : Eb, wide ? Iv : Ib});
        return true;
    case 0xC8: {
        std::string size = operand(Iw);
        setText("ENTER", size + "," + operand(Ib));
        return true;
    }
    case 0xC9:
        setText("LEAVE");
        return true;
    case 0xCA:
        set("RETF", {Iw});
        return true;
    case 0xCB:
        setText("RETF");
        return true;
    case 0xCC:
        setText("INT", "3");
        out_.runsOver = true;
        return true;
    case 0xCD:
        set("INT", {Ib});
        out_.runsOver = true;
        return true;
    case 0xCE:
        setText("INTO");
        out_.runsOver = true;
        return true;
    case 0xCF:
        setText(op32_ ? "IRETD" : "IRET");
        return true;
    case 0xD4:
    case 0xD5: {
        uint8_t base = byte();
        setText(op == 0xD4 ? "AAM" : "AAD", base == 10 ? "" : hex(base, 2));
        return true;
    }
    case 0xD7:
        setText("XLAT");
        return true;
    case 0xE0:
    case 0xE1:
    case 0xE2: {
        static const char* const kLoop[3] = {"LOOPNZ", "LOOPZ", "LOOP"};
        set(kLoop[op - 0xE0], {Jb});
        out_.runsOver = true;
        return true;
    }
    case 0xE3:
        set(addr32_ ? "JECXZ" : "JCXZ", {Jb});
        return true;
    case 0xE4:
        setText("IN", "AL," + operand(Ib));
        return true;
    case 0xE5:
        setText("IN", acc + "," + operand(Ib));
        return true;
    case 0xE6:
        setText("OUT", operand(Ib) + ",AL");
        return true;
    case 0xE7:
        setText("OUT", operand(Ib) + "," + acc);
        return true;
    case 0xE8:
        set("CALL", {Jv});
        out_.runsOver = true;
        return true;
    case 0xE9:
        set("JMP", {Jv});
        return true;
    case 0xEA:
        set("JMP", {Ap});
        return true;
    case 0xEB:
        set("JMP", {Jb});
        return true;
    case 0xEC:
        setText("IN", "AL,DX");
        return true;
    case 0xED:
        setText("IN", acc + ",DX");
        return true;
    case 0xEE:
        setText("OUT", "DX,AL");
        return true;
    case 0xEF:
        setText("OUT", "DX," + acc);
        return true;
    case 0xF4:
        setText("HLT");
        return true;
    case 0xF5:
        setText("CMC");
        return true;
    case 0xF6:
    case 0xF7: {
        modrm();
        static const char* const kNames[8] = {"TEST", nullptr, "NOT", "NEG",
                                              "MUL",  "IMUL",  "DIV", "IDIV"};
        if (!kNames[reg_]) return false;
        if (reg_ == 0)
            set("TEST", {wide ? Ev : Eb, wide ? Iv : Ib});
        else
            set(kNames[reg_], {wide ? Ev : Eb});
        return true;
    }
    case 0xF8:
        setText("CLC");
        return true;
    case 0xF9:
        setText("STC");
        return true;
    case 0xFA:
        setText("CLI");
        return true;
    case 0xFB:
        setText("STI");
        return true;
    case 0xFC:
        setText("CLD");
        return true;
    case 0xFD:
        setText("STD");
        return true;
    case 0xFE:
        modrm();
        if (reg_ > 1) return false;
        set(reg_ == 0 ? "INC" : "DEC", {Eb});
        return true;
    case 0xFF:
        modrm();
        switch (reg_) {
        case 0:
            set("INC", {Ev});
            return true;
        case 1:
            set("DEC", {Ev});
            return true;
        case 2:
            sizeNeeded_ = false;
            setText("CALL", operand(Ev));
            out_.runsOver = true;
            return true;
        case 3:
            setText("CALL", "FAR " + operand(Mp));
            out_.runsOver = true;
            return true;
        case 4:
            sizeNeeded_ = false;
            setText("JMP", operand(Ev));
            return true;
        case 5:
            setText("JMP", "FAR " + operand(Mp));
            return true;
        case 6:
            set("PUSH", {Ev});
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

bool Decoder::twoByte() {
    uint8_t op = byte();
    if (op >= 0x80 && op <= 0x8F) {
        set((std::string("J") + kCond[op & 15]).c_str(), {Jv});
        return true;
    }
    if (op >= 0x90 && op <= 0x9F) {
        modrm();
        set((std::string("SET") + kCond[op & 15]).c_str(), {Eb});
        return true;
    }
    if (op >= 0xC8) {
        if (!op32_) return false; // undefined with 16-bit operands
        setText("BSWAP", kReg32[op & 7]);
        return true;
    }
    const bool wide = op & 1;
    switch (op) {
    case 0xA0:
        setText("PUSH", "FS");
        return true;
    case 0xA1:
        setText("POP", "FS");
        return true;
    case 0xA8:
        setText("PUSH", "GS");
        return true;
    case 0xA9:
        setText("POP", "GS");
        return true;
    case 0xA3:
        set("BT", {Ev, Gv});
        return true;
    case 0xAB:
        set("BTS", {Ev, Gv});
        return true;
    case 0xB3:
        set("BTR", {Ev, Gv});
        return true;
    case 0xBB:
        set("BTC", {Ev, Gv});
        return true;
    case 0xBA: {
        modrm();
        static const char* const kNames[4] = {"BT", "BTS", "BTR", "BTC"};
        if (reg_ < 4) return false;
        set(kNames[reg_ - 4], {Ev, Ib});
        return true;
    }
    case 0xA4:
    case 0xAC:
        set(op == 0xA4 ? "SHLD" : "SHRD", {Ev, Gv, Ib});
        return true;
    case 0xA5:
    case 0xAD:
        set(op == 0xA5 ? "SHLD" : "SHRD", {Ev, Gv});
        out_.operands += ",CL";
        return true;
    case 0xAF:
        set("IMUL", {Gv, Ev});
        return true;
    case 0xB2:
        set("LSS", {Gv, Mp});
        return true;
    case 0xB4:
        set("LFS", {Gv, Mp});
        return true;
    case 0xB5:
        set("LGS", {Gv, Mp});
        return true;
    case 0xB6:
    case 0xB7:
    case 0xBE:
    case 0xBF: {
        // The source's size is not the destination's, so it is always spelt out.
        std::string dst = operand(Gv);
        sizeNeeded_ = true;
        std::string src = operand(wide ? Ew : Eb);
        setText(op < 0xB8 ? "MOVZX" : "MOVSX", dst + "," + src);
        return true;
    }
    case 0xBC:
        set("BSF", {Gv, Ev});
        return true;
    case 0xBD:
        set("BSR", {Gv, Ev});
        return true;
    case 0xB0:
    case 0xB1:
        set("CMPXCHG", {wide ? Ev : Eb, wide ? Gv : Gb});
        return true;
    case 0xC0:
    case 0xC1:
        set("XADD", {wide ? Ev : Eb, wide ? Gv : Gb});
        return true;
    default:
        return false;
    }
}

Instruction Decoder::run() {
    uint8_t op = 0;
    size_t prefixCount = 0;
    for (;;) {
        op = byte();
        if (op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E)
            segOverride_ = (op >> 3) & 3;
        else if (op == 0x64 || op == 0x65)
            segOverride_ = op - 0x64 + kFS;
        else if (op == 0x66)
            op32_ = true;
        else if (op == 0x67)
            addr32_ = true;
        else if (op == 0xF2 || op == 0xF3)
            rep_ = op;
        else if (op == 0xF0 && prefixCount == 0)
            break; // LOCK stands alone
        else
            break;
        if (++prefixCount >= 4 || !more()) {
            op = 0;
            invalid_ = true;
            break;
        }
    }
    bool known = !invalid_;
    if (known) {
        if (op == 0xF0) {
            setText("LOCK");
        } else if (op == 0x0F) {
            known = twoByte();
        } else {
            known = simple(op);
        }
    }
    const bool stringOp =
        (op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF) || (op >= 0x6C && op <= 0x6F);
    // A prefix that has nothing to act on is shown on its own, one byte long.
    bool strayPrefix = prefixCount > 0 && known &&
                       ((segOverride_ >= 0 && !out_.memory.present) || (rep_ && !stringOp));
    if (!known || invalid_ || truncated_ || strayPrefix) {
        uint8_t first = available_ ? code_[0] : 0;
        Instruction bad;
        bad.length = 1;
        if (strayPrefix || (prefixCount > 0 && (invalid_ || truncated_ || !known))) {
            if (first == 0xF2 || first == 0xF3) {
                bad.mnemonic = first == 0xF2 ? "REPNZ" : "REPZ";
                return bad;
            }
            if (first == 0x26 || first == 0x2E || first == 0x36 || first == 0x3E || first == 0x64 ||
                first == 0x65) {
                int s = first >= 0x64 ? first - 0x64 + kFS : (first >> 3) & 3;
                bad.mnemonic = std::string(kSeg[s]) + ":";
                return bad;
            }
        }
        bad.mnemonic = "DB";
        bad.operands = hex(first, 2);
        return bad;
    }
    if (rep_ && stringOp) {
        bool compares = (op >= 0xA6 && op <= 0xA7) || (op >= 0xAE && op <= 0xAF);
        const char* prefix = rep_ == 0xF2 ? "REPNZ " : compares ? "REPZ " : "REP ";
        out_.mnemonic = prefix + out_.mnemonic;
        out_.runsOver = true;
    }
    out_.length = int(pos_);
    return out_;
}

} // namespace

std::string Instruction::text() const {
    if (operands.empty()) return mnemonic;
    std::string s = mnemonic;
    if (s.size() < 8)
        s.resize(8, ' ');
    else
        s += ' ';
    return s + operands;
}

Instruction decode(const uint8_t* code, size_t available, uint16_t ip) {
    if (available == 0) {
        Instruction none;
        none.mnemonic = "DB";
        none.operands = "00";
        return none;
    }
    return Decoder(code, available, ip).run();
}

} // namespace quill::disasm
