#pragma once
// The DOS services of INT 21h (and INT 20h): console input and output, files on
// drive C:, memory blocks, vectors, date and time, and program exit.

#include "bios/keyboard.h"
#include "bios/video.h"
#include "cpu/memory.h"
#include "files.h"
#include "host/terminal.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::dosrun {

class Cpu;
struct LoadedProgram;

class Dos {
public:
    struct Environment {
        Memory& memory;
        Video& video;
        Keyboard& keyboard;
        DosFiles& files;
        Terminal& terminal;
        std::function<void(const std::string&)> note; // one line on standard error
        Codepage* codepage = nullptr;                 // how typed characters are stored and erased
    };

    explicit Dos(Environment env) : env_(std::move(env)) {}

    // Sets the running program: its PSP, the end of its memory block and the top of
    // conventional memory.
    void startProgram(uint16_t psp, uint16_t memoryTop);
    void int21(Cpu& cpu);
    void int20(Cpu& cpu) { terminate(cpu, 0); }

    // Points the processor at a loaded program's entry with the registers DOS leaves at a
    // program's start (a program that uses CX or BP before setting them behaves the same).
    void enterProgram(Cpu& cpu, const LoadedProgram& loaded) const;

    bool exited() const { return exited_; }
    int exitCode() const { return exitCode_; }
    // True once after a DOS read gave way to Ctrl+C: DOS shows ^C before INT 23h.
    bool takeBreakInWait() { return std::exchange(breakInWait_, false); }

    // Ends the program with `code` as if through INT 21h AH=4Ch.
    // `type` is how AH=4Dh reports the end to a parent: 0 normal, 1 Ctrl+C.
    void terminate(Cpu& cpu, int code, int type = 0);

private:
    struct Block {
        uint16_t segment;
        uint16_t paragraphs;
    };

    std::string readString(uint16_t seg, uint16_t off, size_t limit = 128) const;
    void fail(Cpu& cpu, uint16_t error);
    void succeed(Cpu& cpu);
    void output(uint8_t ch);
    void outputText(std::string_view text);
    uint8_t readChar(bool echo);
    void bufferedInput(Cpu& cpu);
    // Ctrl+C ended a wait for a key: true, and the function runs again once the
    // program's INT 23h handler returns (the runner takes that interrupt).
    bool breakInWait(Cpu& cpu);
    // Removes the last character of a typed `line` and from the screen.
    void eraseTyped(std::string& line);
    uint16_t deviceRead(Cpu& cpu, uint16_t handle, uint32_t address, uint16_t count);
    uint16_t deviceWrite(uint16_t handle, uint32_t address, uint16_t count);
    void findResult(uint16_t error, Cpu& cpu, const FoundFile& found);
    void memoryService(Cpu& cpu, uint8_t function);
    uint16_t largestFree() const;
    // The services of dos_system.cpp; false when `cpu`'s function is none of theirs.
    bool systemService(Cpu& cpu);
    bool ioctl(Cpu& cpu);
    uint16_t parseFilename(uint16_t seg, uint16_t off, uint32_t fcb, uint8_t flags,
                           uint8_t& result);
    void fillStartFcbs();
    void writeArena();
    void installTables();
    // AH=4Bh, and the way back when a child ends (false when the program is no child).
    void exec(Cpu& cpu);
    // The FCB file services of dos_fcb.cpp; false when `cpu`'s function is none of them.
    bool fcbService(Cpu& cpu);
    std::string fcbName(uint32_t fcb, uint32_t nameAt) const;
    bool returnToParent(Cpu& cpu, int code, int type);

    Environment env_;
    uint16_t psp_ = 0;
    uint16_t memoryTop_ = 0xA000;
    uint32_t dta_ = 0;                 // linear address of the disk transfer area
    uint16_t dtaSeg_ = 0, dtaOff_ = 0; // and the address the program gave for it
    bool exited_ = false;
    int exitCode_ = 0;
    bool breakInWait_ = false;  // a read gave way to Ctrl+C; the runner shows ^C
    int pendingScan_ = -1;      // the scan code of an extended key read by 01h/07h/08h
    std::string lineBuffer_;    // the rest of a line read from handle 0
    std::vector<Block> blocks_; // allocated memory, sorted by segment
    std::set<uint8_t> noted_;   // unsupported functions already reported
    std::set<uint16_t> closedDevices_;
    uint16_t startAx_ = 0; // FFh in AL (AH) when the first (second) word names no drive
    // A parent's state while its child runs.
    struct Parent {
        uint16_t psp, memoryTop, dtaSeg, dtaOff;
        std::vector<Block> blocks;
        bool environmentFreed;
        std::string programName;
        uint16_t ss, sp, ds, es;
        std::vector<uint16_t> handles; // open when the child started
    };
    std::vector<Parent> children_;
    uint16_t childCode_ = 0; // AH=4Dh: the last child's return code and how it ended
    uint16_t strategy_ = 0;  // AH=58h: first fit
    bool environmentFreed_ = false;
    std::string programName_; // as the arena headers name the owner
};

} // namespace quill::dosrun
