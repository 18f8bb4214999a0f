// The processor: the recorded hardware cases through `dosrun --cpu-tests`, and the
// instructions of the later models that those cases do not cover.

#include "cpu.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>

namespace {

using namespace dosrun;
namespace fs = std::filesystem;

TEST(CpuRecordedCases, EveryDocumentedOpcodePasses) {
    if (!fs::is_directory(DOSRUN_CPU_TESTS_DIR)) GTEST_SKIP() << "no " << DOSRUN_CPU_TESTS_DIR;
    dosrun_test::Result r =
        dosrun_test::runProgram({dosrun_test::dosrunPath(), "--cpu-tests", DOSRUN_CPU_TESTS_DIR},
                                "", dosrun_test::scratch());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    ASSERT_FALSE(r.out.empty());
    std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    long passed = 0, failed = -1;
    ASSERT_EQ(std::sscanf(last.c_str(), "%ld passed, %ld failed", &passed, &failed), 2) << last;
    EXPECT_EQ(failed, 0) << r.out;
    EXPECT_GT(passed, 0) << "no case ran";
}

TEST(CpuRecordedCases, OneFileAndAFailureAreReported) {
    if (!fs::is_directory(DOSRUN_CPU_TESTS_DIR)) GTEST_SKIP() << "no " << DOSRUN_CPU_TESTS_DIR;
    fs::path file = fs::path(DOSRUN_CPU_TESTS_DIR) / "04.json.gz";
    dosrun_test::Result r = dosrun_test::runProgram(
        {dosrun_test::dosrunPath(), "--cpu-tests", file.string()}, "", dosrun_test::scratch());
    EXPECT_EQ(r.out, "100 passed, 0 failed\n");

    // A case whose recorded result is wrong must be counted as failed.
    fs::path dir = dosrun_test::scratch() / "broken";
    fs::create_directories(dir);
    std::string one = R"([{"name":"add al, 1","bytes":[4,1],"initial":{"regs":{"ax":1,"bx":0,
        "cx":0,"dx":0,"cs":0,"ss":0,"ds":0,"es":0,"sp":0,"bp":0,"si":0,"di":0,"ip":256,
        "flags":61442},"ram":[[256,4],[257,1]]},"final":{"regs":{"ax":3,"ip":258},"ram":[]}}])";
    std::string cmd =
        "printf '%s' '" + one + "' | gzip -c > '" + (dir / "04.json.gz").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    r = dosrun_test::runProgram({dosrun_test::dosrunPath(), "--cpu-tests", dir.string()}, "",
                                dosrun_test::scratch());
    EXPECT_NE(r.out.find("04: 1 of 1 failed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0 passed, 1 failed"), std::string::npos) << r.out;
    EXPECT_NE(r.exitCode, 0);
}

// Runs code placed at 1000:0100 with SS:SP = 2000:1000.
class CpuRun : public ::testing::Test {
protected:
    Memory mem;
    void load(std::initializer_list<uint8_t> code) {
        uint32_t at = Memory::linear(0x1000, 0x100);
        for (uint8_t b : code) mem.write8(at++, b);
    }
    Cpu make(CpuModel model) {
        Cpu cpu(mem, model);
        for (int s : {ES, CS, DS}) cpu.setSeg(s, 0x1000);
        cpu.setSeg(SS, 0x2000);
        cpu.reg16(SP) = 0x1000;
        cpu.setIp(0x100);
        return cpu;
    }
};

TEST_F(CpuRun, PushaPopaEnterLeaveOn186) {
    // PUSHA; MOV AX,0; POPA; ENTER 4,0; LEAVE
    load({0x60, 0xB8, 0, 0, 0x61, 0xC8, 4, 0, 0, 0xC9});
    Cpu cpu = make(CpuModel::I186);
    cpu.reg16(AX) = 0x1234;
    cpu.reg16(BP) = 0x5555;
    cpu.run(3);
    EXPECT_EQ(cpu.reg16(AX), 0x1234);
    EXPECT_EQ(cpu.reg16(SP), 0x1000);
    EXPECT_EQ(mem.read16At(0x2000, 0x1000 - 10), 0x1000); // the SP that PUSHA stored
    cpu.run(1);
    EXPECT_EQ(cpu.reg16(BP), 0x0FFE);
    EXPECT_EQ(cpu.reg16(SP), 0x0FFA);
    cpu.run(1);
    EXPECT_EQ(cpu.reg16(BP), 0x5555);
    EXPECT_EQ(cpu.reg16(SP), 0x1000);
    EXPECT_EQ(cpu.stopReason(), Stop::Running);
}

TEST_F(CpuRun, ShiftCountsAreMaskedFrom186On) {
    // SHL AX,CL with CL = 33
    load({0xD3, 0xE0});
    Cpu a = make(CpuModel::I8086);
    a.reg16(AX) = 1, a.reg8(CL) = 33;
    a.run(1);
    EXPECT_EQ(a.reg16(AX), 0);
    Cpu b = make(CpuModel::I186);
    b.reg16(AX) = 1, b.reg8(CL) = 33;
    b.run(1);
    EXPECT_EQ(b.reg16(AX), 2);
}

TEST_F(CpuRun, DivideErrorReturnAddressDependsOnModel) {
    // DIV BL with BL = 0, followed by NOP
    load({0xF6, 0xF3, 0x90});
    mem.write16(0, 0x0400); // INT 0 vector -> 0000:0400
    mem.write16(2, 0x0000);
    for (auto [model, expected] : {std::pair{CpuModel::I8086, 0x102}, {CpuModel::I186, 0x100}}) {
        Cpu cpu = make(model);
        cpu.run(1);
        EXPECT_EQ(cpu.seg(CS), 0);
        EXPECT_EQ(cpu.ip(), 0x400);
        EXPECT_EQ(mem.read16At(0x2000, cpu.reg16(SP)), expected);
    }
}

TEST_F(CpuRun, Registers32BitOn386) {
    // MOV EAX,80000001h; ADD EAX,EAX; MOVSX EBX,AL; SHLD EDX,EAX,4; BT EAX,1; SETC CL
    load({0x66, 0xB8, 0x01, 0x00, 0x00, 0x80, 0x66, 0x01, 0xC0, 0x66, 0x0F, 0xBE, 0xD8,
          0x66, 0x0F, 0xA4, 0xC2, 0x04, 0x66, 0x0F, 0xBA, 0xE0, 0x01, 0x0F, 0x92, 0xC1});
    Cpu cpu = make(CpuModel::I386);
    cpu.reg32(DX) = 0;
    cpu.run(6);
    EXPECT_EQ(cpu.stopReason(), Stop::Running);
    EXPECT_EQ(cpu.reg32(AX), 2u);
    EXPECT_EQ(cpu.reg32(BX), 2u);
    EXPECT_EQ(cpu.reg32(DX), 0u);
    EXPECT_EQ(cpu.reg8(CL), 1);
    EXPECT_EQ(cpu.ip(), 0x100 + 26);
}

TEST_F(CpuRun, Addressing32BitOn386) {
    // MOV EAX,[EBX+ESI*4+8]; then MOV AL,[EBX+10000h], which is beyond 64K
    load({0x66, 0x67, 0x8B, 0x44, 0xB3, 0x08, 0x67, 0x8A, 0x83, 0x00, 0x00, 0x01, 0x00});
    mem.writeAt(0x1000, 0x110, 0x78);
    mem.writeAt(0x1000, 0x113, 0x12);
    Cpu cpu = make(CpuModel::I386);
    cpu.reg32(BX) = 0x100, cpu.reg32(SI) = 2;
    cpu.run(1);
    EXPECT_EQ(cpu.reg32(AX), 0x12000078u);
    EXPECT_EQ(cpu.stopReason(), Stop::Running);
    cpu.run(1);
    EXPECT_EQ(cpu.stopReason(), Stop::Fault);
    EXPECT_NE(cpu.faultText.find("beyond 64K"), std::string::npos);
}

TEST_F(CpuRun, UnsupportedOpcodesStopWithTheirAddress) {
    struct Case {
        CpuModel model;
        std::initializer_list<uint8_t> code;
        uint16_t opcode;
    };
    const Case cases[] = {
        {CpuModel::I8086, {0x60}, 0x60},       // PUSHA needs an 80186
        {CpuModel::I8086, {0x66, 0x90}, 0x66}, // operand size needs an 80386
        {CpuModel::I186, {0x0F, 0xB6, 0xC0}, 0x0F},
        {CpuModel::I386, {0x0F, 0x0B}, 0x0F0B}, // UD2
        {CpuModel::I8086, {0xD8, 0xC0}, 0xD8},  // no coprocessor
        {CpuModel::I8086, {0xFE, 0xFF}, 0xFE},
    };
    for (const Case& c : cases) {
        load(c.code);
        Cpu cpu = make(c.model);
        EXPECT_EQ(cpu.run(10), 1u);
        EXPECT_EQ(cpu.stopReason(), Stop::Unsupported);
        EXPECT_EQ(cpu.faultOpcode(), c.opcode);
        EXPECT_EQ(cpu.faultCs(), 0x1000);
        EXPECT_EQ(cpu.faultIp(), 0x100);
    }
}

TEST_F(CpuRun, RepMovsbCopiesAndCountsOnce) {
    // REP MOVSB
    load({0xF3, 0xA4});
    for (int i = 0; i < 5; ++i) mem.writeAt(0x1000, uint16_t(0x200 + i), uint8_t('a' + i));
    Cpu cpu = make(CpuModel::I8086);
    cpu.reg16(SI) = 0x200, cpu.reg16(DI) = 0x300, cpu.reg16(CX) = 5;
    EXPECT_EQ(cpu.run(1), 1u);
    EXPECT_EQ(cpu.reg16(CX), 0);
    EXPECT_EQ(mem.readAt(0x1000, 0x304), 'e');
    EXPECT_EQ(cpu.reg16(DI), 0x305);
}

} // namespace
