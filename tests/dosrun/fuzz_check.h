// One fuzz input for the runner: a program image run as a .com program (or an MZ
// program when it starts with MZ) in a folder of its own, with standard input and
// output on /dev/null and an instruction limit that counts waits too. What must hold
// for any input: the run ends (a hang is caught by the caller's time limit), with an
// exit code the runner documents, and nothing appears outside the program's folder.
#pragma once

#include "machine.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace quill::dosrun::test {

// The instructions one input may run; each microsecond of a wait counts as one.
constexpr uint64_t kFuzzInstructionLimit = 50000;

// Small programs that reach the services: console, files (with device names and a
// name that tries to leave the folder), memory, waits, the keyboard and the screen.
inline std::vector<std::vector<uint8_t>> fuzzSeeds() {
    return {
        // mov dx,msg; mov ah,9; int 21h; int 20h; msg: "hi$"
        {0xBA, 0x08, 0x01, 0xB4, 0x09, 0xCD, 0x21, 0xCD, 0x20, 'h', 'i', '$'},
        // create LOG.TXT (a link out of the folder), write 3 bytes, close, exit 1; more
        // names follow for mutants to find
        {0xBA, 0x1E, 0x01, 0x31, 0xC9, 0xB4, 0x3C, 0xCD, 0x21, 0x89, 0xC3, 0xB9,
         0x03, 0x00, 0xB4, 0x40, 0xCD, 0x21, 0xB4, 0x3E, 0xCD, 0x21, 0xB8, 0x01,
         0x4C, 0xCD, 0x21, 0x90, 0x90, 0x90, 'L',  'O',  'G',  '.',  'T',  'X',
         'T',  0,    '.',  '.',  '\\', 'B',  0,    'N',  'U',  'L',  0},
        // wait 10 ms through INT 15h AH=86h in a loop
        {0xB4, 0x86, 0xB9, 0x00, 0x00, 0xBA, 0x10, 0x27, 0xCD, 0x15, 0xEB, 0xF4},
        // read a key (INT 16h), print it, loop
        {0xB4, 0x00, 0xCD, 0x16, 0x88, 0xC2, 0xB4, 0x02, 0xCD, 0x21, 0xEB, 0xF4},
        // allocate memory, write video memory, set mode 13h
        {0xBB, 0x10, 0x00, 0xB4, 0x48, 0xCD, 0x21, 0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0x26,
         0xC6, 0x06, 0x00, 0x00, 'X',  0xB8, 0x13, 0x00, 0xCD, 0x10, 0xCD, 0x20},
        // a minimal MZ header with its code after it
        {'M',  'Z',  0x30, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFF,
         0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1C, 0x00,
         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB8, 0x00, 0x4C, 0xCD, 0x21},
    };
}

// Runs one image in `folder` (made if missing, emptied first); returns "" or what was
// wrong. `outside` is a folder beside it that must stay empty.
inline std::string runOneProgram(const std::vector<uint8_t>& image,
                                 const std::filesystem::path& folder,
                                 const std::filesystem::path& outside) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path link = folder / "LOG.TXT";
    const fs::path linkTarget = outside / "escaped.txt";
    const bool exe = image.size() >= 2 && image[0] == 'M' && image[1] == 'Z';
    const fs::path program = folder / (exe ? "FUZZ.EXE" : "FUZZ.COM");
    // The folder as every run starts: the link and the program alone. A folder the last
    // run left with nothing else in it is kept (making a link costs more than a run);
    // any other is made afresh.
    bool clean = fs::is_directory(folder, ec);
    for (auto it = fs::directory_iterator(folder, ec);
         clean && !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& entry = it->path();
        if (entry == link)
            clean = fs::is_symlink(fs::symlink_status(entry, ec)) &&
                    fs::read_symlink(entry, ec) == linkTarget;
        else if (entry.filename() == "FUZZ.COM" || entry.filename() == "FUZZ.EXE")
            clean = fs::is_regular_file(fs::symlink_status(entry, ec)) && fs::remove(entry, ec);
        else
            clean = false;
    }
    if (!clean || ec || !fs::is_symlink(fs::symlink_status(link, ec))) {
        ec.clear();
        fs::remove_all(folder, ec);
        fs::create_directories(folder, ec);
        // A link out of the folder, as a program's folder might hold.
        fs::create_symlink(linkTarget, link, ec);
    }
    fs::create_directories(outside, ec);
    {
        std::ofstream out(program, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    RunOptions options;
    options.cpu = CpuModel::I386;
    options.maxInstructions = kFuzzInstructionLimit;
    options.maxSeconds = 20;
    options.sleepInWaits = false;
    const int nul = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    options.inputFd = options.outputFd = nul;
    int code = 0;
    {
        Machine machine(options);
        std::string error;
        if (machine.load(program, {}, error)) code = machine.run();
    }
    ::close(nul);
    if (code < 0 || code > 255) return "exit code out of range: " + std::to_string(code);
    for (const auto& entry : fs::directory_iterator(outside, ec))
        return "a file appeared outside the program's folder: " + entry.path().string();
    return "";
}

} // namespace quill::dosrun::test
