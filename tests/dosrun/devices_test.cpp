// The devices behind the I/O ports, through whole programs that talk to them: the
// clock chip, the timer, the interrupt controllers, the video status port and ports
// that nothing answers.

#include "process.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace dosrun_test;

// Helpers every case program ends with: `hexal` prints AL as two hex digits,
// `say` prints the $-string at DX.
const char kHelpers[] = R"(
hexal:  push ax
        push cx
        push dx
        mov ah, al
        mov cl, 4
        shr al, cl
        call digit
        mov al, ah
        and al, 0Fh
        call digit
        pop dx
        pop cx
        pop ax
        ret
digit:  push ax
        add al, '0'
        cmp al, '9'
        jbe .p
        add al, 7
.p:     mov dl, al
        mov ah, 2
        int 21h
        pop ax
        ret
say:    mov ah, 9
        int 21h
        ret
)";

Result runCase(const std::string& name, const std::string& body,
               std::vector<std::string> options = {}) {
    fs::path dir = scratch() / "devices" / name;
    EXPECT_TRUE(assemble("org 100h\n" + body + kHelpers, dir, "T.COM")) << name;
    std::vector<std::string> argv = {dosrunPath(), "--max-instructions", "400000000"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("T.COM");
    return runProgram(argv, "", dir);
}

struct DeviceCase {
    const char* name;
    const char* body;
    const char* output;
};

class Devices : public ::testing::TestWithParam<DeviceCase> {
protected:
    void SetUp() override {
        if (!haveNasm()) GTEST_SKIP() << "nasm is not installed";
    }
};

TEST_P(Devices, ProgramSeesThePcBehaviour) {
    const DeviceCase& c = GetParam();
    Result r = runCase(c.name, c.body);
    EXPECT_EQ(r.out, c.output) << c.name << "\n" << r.err;
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.err;
}

// Waits until the BIOS tick count (0040:006C) has moved on by BL ticks.
#define WAIT_TICKS                                                                                 \
    "waitticks:\n"                                                                                 \
    "        push es\n"                                                                            \
    "        mov ax, 40h\n"                                                                        \
    "        mov es, ax\n"                                                                         \
    "        mov ax, [es:6Ch]\n"                                                                   \
    ".w:     mov dx, [es:6Ch]\n"                                                                   \
    "        sub dx, ax\n"                                                                         \
    "        cmp dl, bl\n"                                                                         \
    "        jb .w\n"                                                                              \
    "        pop es\n"                                                                             \
    "        ret\n"

INSTANTIATE_TEST_SUITE_P(
    Ports, Devices,
    ::testing::Values(DeviceCase{"CmosStatusRegisters",
                                 // Status B (24-hour, BCD), D (valid) and the base memory size.
                                 R"(      mov al, 0Bh
        out 70h, al
        in al, 71h
        and al, 06h
        call hexal
        mov al, 0Dh
        out 70h, al
        in al, 71h
        call hexal
        mov al, 15h
        out 70h, al
        in al, 71h
        call hexal
        mov al, 16h
        out 70h, al
        in al, 71h
        call hexal
        int 20h
)",
                                 "02808002"},
                      DeviceCase{"RetraceWaitEnds",
                                 // The usual loop: wait for the end of a retrace, then for the next
                                 // one to begin, twenty times over.
                                 R"(      mov cx, 20
        mov dx, 3DAh
frame:  in al, dx
        test al, 8
        jnz frame
begin:  in al, dx
        test al, 8
        jz begin
        loop frame
        mov dx, done
        call say
        int 20h
done db 'retrace$'
)",
                                 "retrace"},
                      DeviceCase{"TimerRateFollowsChannelZero",
                                 // Counts INT 8 over two BIOS ticks at the BIOS rate, then with
                                 // channel 0 at 1193 counts (1 kHz); the handler chains on.
                                 R"(      mov ax, 3508h
        int 21h
        mov [old], bx
        mov [old+2], es
        mov ax, 2508h
        mov dx, tick
        int 21h
        mov bl, 2
        call waitticks
        mov word [count], 0
        mov bl, 2
        call waitticks
        mov ax, [count]
        cmp ax, 5
        mov dx, slow
        jb .s1
        mov dx, fast
.s1:    call say
        mov al, 36h
        out 43h, al
        mov ax, 1193
        out 40h, al
        mov al, ah
        out 40h, al
        mov word [count], 0
        mov bl, 2
        call waitticks
        mov ax, [count]
        cmp ax, 20
        mov dx, slow
        jb .s2
        mov dx, fast
.s2:    call say
        mov al, 36h
        out 43h, al
        xor al, al
        out 40h, al
        out 40h, al
        push ds
        lds dx, [old]
        mov ax, 2508h
        int 21h
        pop ds
        int 20h
tick:   inc word [cs:count]
        jmp far [cs:old]
)" WAIT_TICKS R"(
old dd 0
count dw 0
slow db 'slow $'
fast db 'fast $'
)",
                                 "slow fast "},
                      DeviceCase{"MaskedIrqIsNotDelivered",
                                 // INT 1Ch counts; with IRQ 0 masked at the controller nothing
                                 // arrives, while INT 1Ah still tells the time.
                                 R"(      mov ax, 251Ch
        mov dx, tick
        int 21h
        in al, 21h
        or al, 1
        out 21h, al
        call wait3
        mov al, [count]
        call hexal
        in al, 21h
        and al, 0FEh
        out 21h, al
        call wait3
        cmp byte [count], 0
        mov dx, none
        je .n
        mov dx, some
.n:     call say
        int 20h
tick:   inc byte [cs:count]
        iret
wait3:  mov ah, 0
        int 1Ah
        mov bx, dx
.w:     mov ah, 0
        int 1Ah
        sub dx, bx
        cmp dx, 3
        jb .w
        ret
count db 0
none db ' none$'
some db ' some$'
)",
                                 "00 some"},
                      DeviceCase{"NoEndOfInterruptStopsTheTimer",
                                 // A handler that neither chains nor sends EOI gets one interrupt;
                                 // with EOI it gets them all.
                                 R"(      mov ax, 2508h
        mov dx, noeoi
        int 21h
        call wait3
        mov al, [count]
        call hexal
        mov byte [count], 0
        mov ax, 2508h
        mov dx, witheoi
        int 21h
        mov al, 20h
        out 20h, al
        call wait3
        cmp byte [count], 2
        mov dx, many
        jae .m
        mov dx, few
.m:     call say
        int 20h
noeoi:  inc byte [cs:count]
        iret
witheoi:
        inc byte [cs:count]
        push ax
        mov al, 20h
        out 20h, al
        pop ax
        iret
wait3:  mov ah, 0
        int 1Ah
        mov bx, dx
.w:     mov ah, 0
        int 1Ah
        sub dx, bx
        cmp dx, 4
        jb .w
        ret
count db 0
many db ' many$'
few db ' few$'
)",
                                 "01 many"},
                      DeviceCase{"PitLatchCountsDown",
                                 // Two latched readings of channel 0 a moment apart differ; the
                                 // mode register reads back nothing.
                                 R"(      mov al, 0
        out 43h, al
        in al, 40h
        mov bl, al
        in al, 40h
        mov bh, al
        mov cx, 2000
.d:     loop .d
        mov al, 0
        out 43h, al
        in al, 40h
        mov dl, al
        in al, 40h
        mov dh, al
        cmp bx, dx
        mov dx, moved
        jne .m
        mov dx, still
.m:     call say
        int 20h
moved db 'counts$'
still db 'stuck$'
)",
                                 "counts"},
                      DeviceCase{"UnknownPortReadsFF",
                                 R"(      in al, 0E0h
        call hexal
        mov dx, 300h
        in ax, dx
        call hexal
        mov al, ah
        call hexal
        out 0E0h, al
        int 20h
)",
                                 "FFFFFF"}),
    [](const ::testing::TestParamInfo<DeviceCase>& p) { return std::string(p.param.name); });

TEST(DevicesNotes, AnUnansweredPortIsReportedOnce) {
    if (!haveNasm()) GTEST_SKIP() << "nasm is not installed";
    Result r = runCase("NoteOnce", "mov cx, 5\n.r: in al, 0E0h\nloop .r\nout 0E2h, al\nint 20h\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    size_t first = r.err.find("port 00E0h");
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("port 00E0h", first + 1), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("port 00E2h"), std::string::npos) << r.err;
}

// Reads the clock chip's time and date registers and prints them as hex digits:
// century, year, month, day, hours, minutes, seconds.
TEST(DevicesClock, CmosClockGivesTheHostTimeInBcd) {
    if (!haveNasm()) GTEST_SKIP() << "nasm is not installed";
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::time_t before = std::time(nullptr);
        Result r = runCase("CmosClock", R"(      mov si, regs
.n:     lodsb
        cmp al, 0FFh
        je .e
        out 70h, al
        in al, 71h
        call hexal
        jmp .n
.e:     int 20h
regs db 32h, 9, 8, 7, 4, 2, 0, 0FFh
)");
        std::time_t after = std::time(nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (before != after) continue; // the second changed while it ran
        std::tm tm{};
        localtime_r(&before, &tm);
        char want[32];
        std::snprintf(want, sizeof want, "%02d%02d%02d%02d%02d%02d%02d", (tm.tm_year + 1900) / 100,
                      tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec);
        EXPECT_EQ(r.out, want);
        return;
    }
    FAIL() << "the clock moved on in every attempt";
}

} // namespace

namespace {

TEST(VideoModes, ModesThatAreNotShownAreNamedOnce) {
    if (!haveNasm()) GTEST_SKIP() << "nasm is not installed";
    struct Case {
        const char* source;
        const char* note;
    };
    const Case cases[] = {
        // With output redirected a picture cannot be shown.
        {"mov ax, 13h\nint 10h\nmov ax, 13h\nint 10h\nint 20h\n", "graphics mode 13h is not shown"},
        // 640x350 EGA graphics is not drawn at all.
        {"mov ax, 10h\nint 10h\nmov ax, 10h\nint 10h\nint 20h\n", "video mode 10h is not shown"},
    };
    for (const Case& c : cases) {
        Result r = runCase("Modes", c.source);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        size_t first = r.err.find(c.note);
        EXPECT_NE(first, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(c.note, first + 1), std::string::npos) << r.err;
    }
}

} // namespace
