#include "session.h"
#include "text/ascii.h"

#include "display.h"
#include "dos/program_file.h"
#include "register_names.h"

#include <cctype>
#include <cstdio>
#include <fstream>

namespace quill::debug {

namespace fs = std::filesystem;
using namespace quill::dosrun;

namespace {

const char kHelp[] = "assemble     A [address]\n"
                     "compare      C range address\n"
                     "dump         D [range]\n"
                     "enter        E address [list]\n"
                     "fill         F range list\n"
                     "go           G [=address] [addresses]\n"
                     "hex          H value1 value2\n"
                     "input        I port\n"
                     "load         L\n"
                     "move         M range address\n"
                     "name         N [pathname] [arglist]\n"
                     "output       O port byte\n"
                     "proceed      P [=address] [number]\n"
                     "quit         Q\n"
                     "register     R [register]\n"
                     "coprocessor  RN\n"
                     "search       S range list\n"
                     "trace        T [=address] [number]\n"
                     "unassemble   U [range]\n"
                     "write        W\n";

} // namespace

Session::Session(const SessionOptions& options)
    : options_(options), machine_(options.run), input_(machine_) {}

void Session::print(const std::string& text) {
    machine_.terminal().write(text);
}

void Session::error(size_t column) {
    // The prompt takes one column before the command.
    print(std::string(column + 1, ' ') + "^ Error\n");
}

Cursor Session::cursor(const std::string& line, size_t start) {
    Cpu& cpu = machine_.cpu();
    return Cursor(
        line, start,
        [&cpu](const std::string& name, uint16_t& value) {
            for (const RegisterName& r : kRegisters)
                if (name == r.name && r.reg <= -1 && r.reg >= -6) {
                    value = cpu.seg(-1 - r.reg);
                    return true;
                }
            return false;
        },
        [this](const std::string& name, Address& at) { return symbols_.find(name, at); });
}

void Session::resetRegisters() {
    Cpu& cpu = machine_.cpu();
    uint16_t sp = cpu.reg16(SP);
    for (int r = 0; r < 8; ++r) cpu.reg32(r) = 0;
    cpu.reg16(SP) = sp;
    uint32_t size = loaded_ ? machine_.loadedProgram().imageSize : 0;
    cpu.reg16(BX) = uint16_t(size >> 16);
    cpu.reg16(CX) = uint16_t(size);
    ended_ = false;
    nextUnassemble_ = nextAssemble_ = {cpu.seg(CS), cpu.ip()};
    nextDump_ = {cpu.seg(DS), 0x100};
}

bool Session::load() {
    std::string error;
    symbols_.clear();
    fs::path found;
    loaded_ = false;
    bool named = !program_.empty() && findProgramFile(program_.string(), found);
    // A bare name stays bare (N, W and the messages show it as typed).
    if (named && program_.parent_path().empty()) found = found.filename();
    if (named && machine_.load(found, arguments_, error)) {
        program_ = found;
        loaded_ = true;
        const LoadedProgram& p = machine_.loadedProgram();
        bool exe = asciiUpper(found.extension().string()) == ".EXE" || p.cs != p.psp;
        std::string warning;
        symbols_.load(found, uint16_t(p.psp + (exe ? 0x10 : 0)), warning);
        if (!warning.empty()) print(warning + "\n");
    } else {
        if (!program_.empty()) print(error.empty() ? "File not found\n" : error + "\n");
        fs::path folder = program_.parent_path().empty() ? fs::path(".") : program_.parent_path();
        machine_.loadEmpty(folder, error);
    }
    resetRegisters();
    return loaded_;
}

void Session::start(const std::string& program, const std::vector<std::string>& arguments) {
    program_ = program;
    arguments_ = arguments;
    load();
}

int Session::run() {
    std::string line;
    while (input_.read("-", line)) {
        if (!command(line)) break;
    }
    machine_.terminal().flush();
    return 0;
}

bool Session::command(const std::string& line) {
    Cursor c = cursor(line, 0);
    if (c.atEnd()) return true;
    size_t at = c.position();
    char letter = char(std::toupper(static_cast<unsigned char>(line[at])));
    Cursor args = cursor(line, at + 1);
    try {
        switch (letter) {
        case 'A':
            assemble(args);
            break;
        case 'C':
            compare(args);
            break;
        case 'D':
            dump(args);
            break;
        case 'E':
            enter(args);
            break;
        case 'F':
            fill(args);
            break;
        case 'G':
            go(args);
            break;
        case 'H':
            hexArithmetic(args);
            break;
        case 'I':
            input(args);
            break;
        case 'L':
            args.expectEnd();
            load();
            break;
        case 'M':
            move(args);
            break;
        case 'N':
            name(args);
            break;
        case 'O':
            output(args);
            break;
        case 'P':
            trace(args, true);
            break;
        case 'Q':
            args.expectEnd();
            return false;
        case 'R':
            registers(args);
            break;
        case 'S':
            search(args);
            break;
        case 'T':
            trace(args, false);
            break;
        case 'U':
            unassemble(args);
            break;
        case 'W':
            args.expectEnd();
            write();
            break;
        case '?':
            args.expectEnd();
            help();
            break;
        default:
            error(at);
        }
    } catch (const BadInput& bad) {
        error(bad.column);
    }
    machine_.terminal().flush();
    return true;
}

void Session::writeBytes(Address at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        machine_.memory().writeAt(at.segment, uint16_t(at.offset + i), bytes[i]);
    machine_.cpu().memoryChanged(linear(at), uint32_t(bytes.size()));
}

// ---- H, I, O, N, W, ? ------------------------------------------------------------

void Session::hexArithmetic(Cursor& c) {
    uint32_t a = c.number(0xFFFF);
    uint32_t b = c.number(0xFFFF);
    c.expectEnd();
    print(hex4(a + b) + "  " + hex4(a - b) + "\n");
}

void Session::input(Cursor& c) {
    uint32_t port = c.number(0xFFFF);
    c.expectEnd();
    print(hex2(machine_.cpu().readPort(uint16_t(port))) + "\n");
}

void Session::output(Cursor& c) {
    uint32_t port = c.number(0xFFFF);
    uint32_t value = c.number(0xFF);
    c.expectEnd();
    machine_.cpu().writePort(uint16_t(port), uint8_t(value));
}

void Session::name(Cursor& c) {
    c.skipBlanks();
    std::string rest = c.rest();
    std::vector<std::string> words;
    size_t i = 0;
    while (i < rest.size()) {
        size_t start = rest.find_first_not_of(" \t", i);
        if (start == std::string::npos) break;
        size_t end = rest.find_first_of(" \t", start);
        words.push_back(rest.substr(start, end - start));
        i = end == std::string::npos ? rest.size() : end;
    }
    if (words.empty()) c.fail();
    program_ = words[0];
    arguments_.assign(words.begin() + 1, words.end());
}

void Session::write() {
    if (program_.empty()) {
        print("(W)rite error, no destination defined\n");
        return;
    }
    std::string ext = asciiUpper(program_.extension().string());
    if (ext == ".EXE" || ext == ".HEX") {
        print("EXE and HEX files cannot be written\n");
        return;
    }
    Cpu& cpu = machine_.cpu();
    uint32_t size = (uint32_t(cpu.reg16(BX)) << 16) | cpu.reg16(CX);
    std::ofstream out(program_, std::ios::binary | std::ios::trunc);
    uint32_t base = Memory::linear(cpu.seg(CS), 0x100);
    for (uint32_t i = 0; i < size && out; ++i) out.put(char(machine_.memory().read8(base + i)));
    if (!out) {
        print("Write error\n");
        return;
    }
    char text[48];
    std::snprintf(text, sizeof text, "Writing %05X bytes\n", size);
    print(text);
}

void Session::help() {
    print(kHelp);
}

} // namespace quill::debug
