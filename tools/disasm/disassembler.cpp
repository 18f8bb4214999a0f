#include "disassembler.h"

#include "instruction_set.h"

#include <cstdio>

namespace quill::disasm {

namespace {

const char* const kReg8[8] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
const char* const kReg16[8] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
const char* const kReg32[8] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
const char* const kSeg[8] = {"ES", "CS", "SS", "DS", "FS", "GS", "?", "?"};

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
    bool more() const { return pos_ < available_; }
    uint8_t peek(size_t ahead = 0) const {
        return pos_ + ahead < available_ ? code_[pos_ + ahead] : 0;
    }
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
    std::string regName(int r, int size) const {
        return size == 1 ? kReg8[r] : size == 4 ? kReg32[r] : kReg16[r];
    }
    const x86::Form* choose(int map, uint8_t op) const;
    bool decodeForm(int map, uint8_t op);
    std::string operand(const x86::Form& f, x86::Opd o, uint8_t op);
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
    bool wide_ = false; // the 66h prefix widens the form's word operands
    bool haveModrm_ = false;
    uint8_t lastOpcode_ = 0; // a coprocessor register form's second byte
    int mod_ = 0, reg_ = 0, rm_ = 0;
    bool sizeNeeded_ = false; // no register operand tells the memory operand's size
    std::string memBody_;     // "[BX+SI+02]" without segment or size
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
        s = size == 1    ? "BYTE PTR "
            : size == 2  ? "WORD PTR "
            : size == 4  ? "DWORD PTR "
            : size == 8  ? "QWORD PTR "
            : size == 10 ? "TBYTE PTR "
                         : "";
    if (segOverride_ >= 0) s += std::string(kSeg[segOverride_]) + ":";
    return s + memBody_;
}

std::string Decoder::rmText(int size) {
    modrm();
    if (mod_ == 3) return regName(rm_, size);
    if (out_.memory.size == 0) out_.memory.size = size;
    return memText(size, sizeNeeded_);
}

// The form an opcode stands for: of the candidates whose further opcode bytes follow,
// the first; with a 66h prefix the first 32-bit form if there is one (CWDE, not CBW),
// with a 67h prefix the first 32-bit-address form (JECXZ).
const x86::Form* Decoder::choose(int map, uint8_t op) const {
    const x86::DecodeIndex& index = x86::decodeIndex();
    int reg = index.isGroup(map, op) ? (peek() >> 3) & 7 : 0;
    const x86::Form *plain = nullptr, *wide = nullptr;
    for (const x86::Form* f : index.candidates(map, op, reg)) {
        bool follows = true;
        for (int k = map + 1; k < f->opcodeLen; ++k) {
            uint8_t mask = f->plusReg && k == f->opcodeLen - 1 ? 0xF8 : 0xFF;
            follows &= (peek(size_t(k - map - 1)) & mask) == f->opcode[k];
        }
        // A form with a memory operand only is no reading of a register ModRM.
        if (!follows || (f->takesModrm() && (peek() >> 6) == 3 && f->memoryOnly())) continue;
        if (f->addrsize32) {
            if (addr32_) return f;
        } else if (f->opsize32) {
            if (!wide) wide = f;
        } else if (!plain) {
            plain = f;
        }
    }
    return op32_ && wide ? wide : plain;
}

std::string Decoder::operand(const x86::Form& f, x86::Opd o, uint8_t op) {
    using x86::Opd;
    const int word = wide_ ? 4 : 2;
    switch (o) {
    case Opd::R8:
    case Opd::R16:
    case Opd::R32: {
        int size = o == Opd::R8 ? 1 : o == Opd::R32 ? 4 : word;
        if (f.plusReg) return regName(op & 7, size);
        modrm();
        return regName(reg_, size);
    }
    case Opd::RM8:
        return rmText(1);
    case Opd::RM16:
        return rmText(word);
    case Opd::RM32:
        return rmText(4);
    case Opd::M16:
    case Opd::M32:
    case Opd::M64:
    case Opd::M80:
        modrm();
        if (mod_ == 3) invalid();
        return rmText(o == Opd::M16 ? 2 : o == Opd::M32 ? 4 : o == Opd::M64 ? 8 : 10);
    case Opd::ST:
        return "ST";
    case Opd::STI:
        return "ST(" + std::to_string(lastOpcode_ & 7) + ")";
    case Opd::M:
    case Opd::M16AND16:
    case Opd::M16COLON16:
        modrm();
        if (mod_ == 3) invalid();
        if (o == Opd::M16COLON16) {
            out_.memory.size = wide_ ? 6 : 4;
            if (f.has(x86::Jump)) return "FAR " + memText(0, false);
        }
        return memText(0, false);
    case Opd::RM:
        modrm();
        return mod_ == 3 ? regName(rm_, 2) : memText(0, false);
    case Opd::MOFFS8:
    case Opd::MOFFS16:
    case Opd::MOFFS32: {
        MemoryRef& m = out_.memory;
        m.present = true;
        m.addr32 = addr32_;
        m.displacement = addr32_ ? dword() : this->word();
        m.segment = segOverride_ >= 0 ? segOverride_ : kDS;
        m.size = o == Opd::MOFFS8 ? 1 : o == Opd::MOFFS32 ? 4 : word;
        memBody_ = "[" + hex(m.displacement, addr32_ ? 8 : 4) + "]";
        return memText(m.size, false);
    }
    case Opd::AL:
        return "AL";
    case Opd::AX:
        return wide_ ? "EAX" : "AX";
    case Opd::EAX:
        return "EAX";
    case Opd::CL:
        return "CL";
    case Opd::DX:
        return "DX";
    case Opd::ES:
    case Opd::CS:
    case Opd::SS:
    case Opd::DS:
    case Opd::FS:
    case Opd::GS:
        return kSeg[int(o) - int(Opd::ES)];
    case Opd::SREG:
        modrm();
        if (reg_ > 5) invalid();
        return kSeg[reg_];
    case Opd::ONE:
        return "1";
    case Opd::THREE:
        return "3";
    case Opd::IMM8:
        return hex(byte(), 2);
    case Opd::SIMM8:
        return signedByte(byte());
    case Opd::IMM16:
        return wide_ ? hex(dword(), 8) : hex(this->word(), 4);
    case Opd::IMM32:
        return hex(dword(), 8);
    case Opd::REL8: {
        int8_t d = int8_t(byte());
        return hex(uint16_t(ip_ + pos_ + d), 4);
    }
    case Opd::REL16: {
        uint32_t d = wide_ ? dword() : this->word();
        uint32_t t = uint32_t(ip_ + pos_ + d);
        return wide_ ? hex(t, 8) : hex(t & 0xFFFF, 4);
    }
    case Opd::PTR16COLON16: {
        uint32_t off = wide_ ? dword() : this->word();
        uint16_t seg = this->word();
        return hex(seg, 4) + ":" + hex(off, wide_ ? 8 : 4);
    }
    case Opd::ESC:
        modrm();
        return hex(uint32_t(((op & 7) << 3) | reg_), 2);
    case Opd::None:
        break;
    }
    return {};
}

bool Decoder::decodeForm(int map, uint8_t op) {
    const x86::Form* f = choose(map, op);
    if (!f) return false;
    for (int k = map + 1; k < f->opcodeLen; ++k) lastOpcode_ = byte();
    wide_ = op32_ && !f->opsize32 && !f->has(x86::Fixed16);
    // The size is spelt out when no register operand tells it; a near jump through
    // memory goes without it.
    bool reg = false;
    for (int i = 0; i < f->opCount; ++i) {
        x86::Opd o = f->ops[i];
        reg |= o == x86::Opd::R8 || o == x86::Opd::R16 || o == x86::Opd::R32 || o == x86::Opd::SREG;
    }
    sizeNeeded_ = f->has(x86::Sized) || (!reg && !f->has(x86::Jump));
    std::string ops;
    for (int i = 0; i < f->opCount; ++i) {
        if (i) ops += ",";
        ops += operand(*f, f->ops[i], op);
    }
    setText(f->mnemonic, ops);
    out_.runsOver = f->has(x86::Over);
    return true;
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
            known = decodeForm(1, byte());
        } else {
            known = decodeForm(0, op);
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
