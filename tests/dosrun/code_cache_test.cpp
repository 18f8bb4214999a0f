// Decoded code: programs that change their own code run as written, and a long run
// through decoded blocks ends in the same state as the same program taken one
// instruction per run.

#include "cpu/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace quill::dosrun;

constexpr uint16_t kCode = 0x1000, kData = 0x3000;

struct Machine {
    Memory mem;
    Cpu cpu{mem, CpuModel::I8086};
    explicit Machine(const std::vector<uint8_t>& code, CpuModel model = CpuModel::I8086,
                     uint16_t dataSegment = kData)
        : cpu(mem, model) {
        uint32_t at = Memory::linear(kCode, 0x100);
        for (uint8_t b : code) mem.write8(at++, b);
        cpu.setSeg(CS, kCode);
        for (int s : {DS, ES, SS}) cpu.setSeg(s, dataSegment);
        cpu.reg16(SP) = 0xFFF0;
        cpu.setIp(0x100);
    }
};

struct SelfModifyingCase {
    const char* what;
    std::vector<uint8_t> code;
    uint64_t instructions;
    uint16_t ax;
};

// DS = ES = CS, so plain stores reach the code.
const SelfModifyingCase kSelfModifying[] = {
    // MOV BYTE [0106h],2Ah; MOV AL,1 -- the store changes the immediate of the next one
    {"the next instruction", {0xC6, 0x06, 0x06, 0x01, 0x2A, 0xB0, 0x01}, 2, 0x002A},
    // MOV AL,1 at 0100h; MOV BYTE [0101h],5; DEC CX; JNZ 0100h -- the second pass
    // runs the changed MOV from its cached block's start
    {"a block already run",
     {0xB0, 0x01, 0xC6, 0x06, 0x01, 0x01, 0x05, 0x49, 0x75, 0xF6},
     8,
     0x0005},
    // MOV SI,0111h; MOV DI,010Fh; MOV CX,2; REP MOVSB; MOV AL,1 (at 010Fh); ...; MOV AL,7
    {"REP MOVSB over the code that follows",
     {0xBE, 0x11, 0x01, 0xBF, 0x0F, 0x01, 0xB9, 0x02, 0x00, 0xFC, 0xF3, 0xA4, 0x90, 0x90, 0x90,
      0xB0, 0x01, 0xB0, 0x07},
     9,
     0x0007},
    // MOV WORD [0106h],04B0h; MOV AL,1; (the word store turns MOV AL,1 into MOV AL,4)
    {"a word store over the next instruction",
     {0xC7, 0x06, 0x06, 0x01, 0xB0, 0x04, 0xB0, 0x01},
     2,
     0x0004},
};

TEST(CodeCache, SelfModifyingCodeRunsAsWritten) {
    for (const SelfModifyingCase& c : kSelfModifying) {
        Machine m(c.code, CpuModel::I8086, kCode);
        m.cpu.reg16(CX) = 2;
        m.cpu.reg16(AX) = 0;
        EXPECT_EQ(m.cpu.run(c.instructions), c.instructions) << c.what;
        EXPECT_EQ(m.cpu.reg8(AL), uint8_t(c.ax)) << c.what;
        EXPECT_EQ(m.cpu.stopReason(), Stop::Running) << c.what;
    }
}

TEST(CodeCache, BytesWrittenFromOutsideReplaceDecodedCode) {
    // MOV AL,1; JMP 0100h, run once, then the host changes the immediate.
    Machine m({0xB0, 0x01, 0xEB, 0xFC});
    m.cpu.run(2);
    EXPECT_EQ(m.cpu.reg8(AL), 1);
    m.mem.write8(Memory::linear(kCode, 0x101), 9);
    m.cpu.run(1);
    EXPECT_EQ(m.cpu.reg8(AL), 9);
    // A debugger writing through the raw bytes says so.
    m.mem.data()[Memory::linear(kCode, 0x101)] = 3;
    m.cpu.memoryChanged(Memory::linear(kCode, 0x100), 4);
    m.cpu.run(2);
    EXPECT_EQ(m.cpu.reg8(AL), 3);
}

TEST(CodeCache, SameBytesUnderAnotherSegmentKeepTheirOwnOffsets) {
    // CALL near +0: pushes the offset after it, which depends on CS:IP, not the address.
    Machine m({0xE8, 0x00, 0x00});
    m.cpu.run(1);
    EXPECT_EQ(m.mem.read16At(kData, 0xFFEE), 0x0103);
    m.cpu.setSeg(CS, kCode + 0x10); // the same bytes at offset 0000h
    m.cpu.setIp(0x0000);
    m.cpu.run(1);
    EXPECT_EQ(m.mem.read16At(kData, 0xFFEC), 0x0003);
}

// A cache's tables go to the next cache when it ends: they must come back empty, with
// no block and no marked byte left from the code the last one decoded.
TEST(CodeCache, ANewCacheStartsEmptyAfterOneThatHeldCode) {
    auto marksAndBlocks = [](Memory& mem) {
        size_t n = 0;
        for (uint32_t a = 0; a < CodeCache::kSize + 16; ++a)
            n += mem.codeCache().marks()[a] != CodeMark::None;
        for (uint32_t a = 0; a < CodeCache::kSize; ++a) n += mem.codeCache().at(a) != nullptr;
        return n;
    };
    // INC AX; JMP back to it -- and a loop that writes over its own code:
    // MOV AL,1; MOV BYTE [0101h],5; INC AX; JMP 0100h
    const std::vector<uint8_t> plain = {0x40, 0xEB, 0xFD};
    const std::vector<uint8_t> changing = {0xB0, 0x01, 0xC6, 0x06, 0x01,
                                           0x01, 0x05, 0x40, 0xEB, 0xF6};
    for (int round = 0; round < 2; ++round) {
        // At segments across memory, the last at the top, where the bytes wrap.
        for (uint16_t seg : {0x0000, 0x1000, 0x7FF0, 0xFFFF}) {
            Memory mem;
            Cpu cpu(mem, CpuModel::I8086);
            for (const auto* code : {&changing, &plain}) {
                // Each in a page of its own: the changing loop's page ends up left to
                // the interpreter.
                const uint16_t at = code == &plain ? 0x800 : 0x100;
                for (size_t i = 0; i < code->size(); ++i)
                    mem.writeAt(seg, uint16_t(at + i), (*code)[i]);
                for (int s : {CS, DS, ES, SS}) cpu.setSeg(s, seg);
                cpu.reg16(SP) = 0x80;
                cpu.setIp(at);
                cpu.run(200);
                ASSERT_EQ(cpu.stopReason(), Stop::Running);
            }
            ASSERT_GT(marksAndBlocks(mem), 0u) << "nothing decoded at " << seg;
        }
        Memory fresh;
        EXPECT_EQ(marksAndBlocks(fresh), 0u) << "round " << round;
    }
}

struct IrqCase {
    const char* what;
    std::vector<uint8_t> code;
    uint64_t budget;
    uint16_t ax, bx, ip; // after the run
};

// An interrupt requested before a run is taken after the run's first instruction, or
// after the second when the first loads SS or turns them on; the handler (INC BX; IRET) counts it.
const IrqCase kIrqCases[] = {
    {"after the first instruction", {0x40, 0x40, 0x40, 0x40}, 3, 1, 1, 0x101},
    {"the budget covers the handler and two more", {0x40, 0x40, 0x40, 0x40}, 5, 3, 1, 0x103},
    {"MOV SS holds it one instruction", {0x8E, 0xD1, 0x40, 0x40, 0x40}, 4, 1, 1, 0x103},
    {"POP SS holds it one instruction", {0x17, 0x40, 0x40, 0x40}, 4, 1, 1, 0x102},
    {"CLI keeps it waiting", {0xFA, 0x40, 0x40, 0x40, 0x40}, 5, 4, 0, 0x105},
    // STI lets it in after the instruction that follows, as the processor does.
    {"STI lets it in one instruction later", {0xFA, 0x40, 0xFB, 0x40, 0x40, 0x40}, 6, 2, 1, 0x104},
    {"STI with IF already set holds nothing", {0xFB, 0x40, 0x40, 0x40}, 3, 0, 1, 0x101},
};

TEST(CodeCache, InterruptsArriveBetweenTheSameInstructions) {
    for (const IrqCase& c : kIrqCases) {
        Machine m(c.code);
        m.mem.write16(8 * 4, 0x0500);
        m.mem.write16(8 * 4 + 2, 0x0000);
        m.mem.write8(0x500, 0x43); // INC BX
        m.mem.write8(0x501, 0xCF); // IRET
        m.cpu.reg16(AX) = 0, m.cpu.reg16(BX) = 0, m.cpu.reg16(CX) = kData;
        m.cpu.setFlags(flag::IF);
        m.cpu.raiseIrq(8);
        EXPECT_EQ(m.cpu.run(c.budget), c.budget) << c.what;
        EXPECT_EQ(m.cpu.reg16(AX), c.ax) << c.what;
        EXPECT_EQ(m.cpu.reg16(BX), c.bx) << c.what;
        EXPECT_EQ(m.cpu.ip(), c.ip) << c.what;
        EXPECT_EQ(m.cpu.seg(CS), kCode) << c.what;
    }
}

// Instructions the generator picks from; memory operands use BX+DI or BP, so they stay
// in the data segment.
const std::vector<std::vector<uint8_t>> kPieces = {
    {0x01, 0xD8},
    {0x29, 0xCA},
    {0x11, 0xF3},
    {0x19, 0xC7},
    {0x21, 0xD1},
    {0x09, 0xC3},
    {0x31, 0xF2},
    {0x39, 0xC8},
    {0x00, 0xE0},
    {0x28, 0xD9},
    {0x02, 0x01},
    {0x03, 0x41, 0x05},
    {0x01, 0x46, 0x10},
    {0x31, 0x01},
    {0x38, 0x41, 0x07},
    {0x05, 0x34, 0x12},
    {0x2C, 0x7F},
    {0x81, 0xC3, 0x11, 0x01},
    {0x83, 0xE9, 0xFD},
    {0x80, 0x36, 0x20, 0x00, 0x5A},
    {0x83, 0x79, 0x02, 0x40},
    {0x85, 0xD8},
    {0xA8, 0x01},
    {0xF6, 0xC2, 0x81},
    {0x89, 0x01},
    {0x8B, 0x51, 0x03},
    {0x88, 0x61, 0x09},
    {0x8A, 0x2E, 0x30, 0x00},
    {0xA1, 0x40, 0x00},
    {0xA2, 0x42, 0x00},
    {0xC6, 0x41, 0x11, 0x99},
    {0xC7, 0x46, 0x02, 0x34, 0x12},
    {0x8D, 0x79, 0x04},
    {0x87, 0xD9},
    {0x93},
    {0x86, 0xC4},
    {0x40},
    {0x4B},
    {0xFE, 0xC4},
    {0xFF, 0x01},
    {0x50},
    {0x5A},
    {0x53, 0x5E},
    {0x1E, 0x07},
    {0xD1, 0xE0},
    {0xD1, 0xFA},
    {0xD0, 0xD1},
    {0xD3, 0xC3},
    {0xD2, 0x61, 0x01},
    {0xF7, 0xE3},
    {0xF6, 0xEA},
    {0xF7, 0xD9},
    {0xF6, 0x51, 0x02},
    {0x98},
    {0x99},
    {0xF5},
    {0xF8},
    {0xF9},
    {0xA5},
    {0xAA},
    {0xAD},
    {0xA6},
    {0xAF},
    {0x90},
    {0xF3, 0xA4},
    {0x27},
    {0x9C, 0x58},
    {0x26, 0x01, 0x01},
    {0x74, 0x00},
    {0x7C, 0x00},
    {0x77, 0x00},
    {0x7A, 0x00},
    {0xEB, 0x00},
    {0xE3, 0x00},
    {0xE8, 0x00, 0x00, 0x58},
    {0x68, 0x00, 0x00, 0x5A},
};

std::vector<uint8_t> randomProgram(uint32_t seed, CpuModel model) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> code;
    // MOV CX,40 at the start; the body loops back to just after it.
    code = {0xB9, 0x28, 0x00};
    for (int i = 0; i < 60; ++i) {
        const auto& p = kPieces[rng() % kPieces.size()];
        if (p[0] == 0x68 && model == CpuModel::I8086) continue;
        code.insert(code.end(), p.begin(), p.end());
    }
    // LOOP back to the body; HLT with interrupts off ends it.
    int back = 3 - int(code.size() + 2);
    code.push_back(0xE2);
    code.push_back(uint8_t(int8_t(back)));
    code.push_back(0xF4);
    return code;
}

TEST(CodeCache, LongRunsEndAsSingleSteps) {
    for (CpuModel model : {CpuModel::I8086, CpuModel::I186, CpuModel::I386}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            std::vector<uint8_t> code = randomProgram(seed, model);
            Machine whole(code, model), steps(code, model);
            for (Machine* m : {&whole, &steps}) {
                for (int r = 0; r < 8; ++r) m->cpu.reg16(r) = uint16_t(0x1111 * (r + 1) + seed);
                m->cpu.reg16(CX) = 40;
                m->cpu.reg16(SP) = 0xFF00;
                m->cpu.reg16(BX) = 0x0100, m->cpu.reg16(DI) = 0x0200;
                m->cpu.reg16(BP) = 0x0300, m->cpu.reg16(SI) = 0x0400;
                m->cpu.setFlags(0);
            }
            const uint64_t budget = 1200;
            uint64_t ranWhole = whole.cpu.run(budget);
            uint64_t ranSteps = 0;
            while (ranSteps < budget && steps.cpu.stopReason() == Stop::Running)
                ranSteps += steps.cpu.run(1);
            SCOPED_TRACE("seed " + std::to_string(seed) + " model " + std::to_string(int(model)));
            EXPECT_EQ(ranWhole, ranSteps);
            EXPECT_EQ(whole.cpu.stopReason(), steps.cpu.stopReason());
            EXPECT_EQ(whole.cpu.ip(), steps.cpu.ip());
            EXPECT_EQ(whole.cpu.flags(), steps.cpu.flags());
            for (int r = 0; r < 8; ++r) EXPECT_EQ(whole.cpu.reg16(r), steps.cpu.reg16(r)) << r;
            for (int s : {ES, CS, SS, DS}) EXPECT_EQ(whole.cpu.seg(s), steps.cpu.seg(s)) << s;
            EXPECT_EQ(std::memcmp(whole.mem.data(), steps.mem.data(), Memory::kSize), 0);
        }
    }
}

} // namespace
