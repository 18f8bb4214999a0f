#include "session.h"

#include "display.h"
#include "line_assembler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace quill::debug {

namespace fs = std::filesystem;
using namespace dosrun;

namespace {

constexpr int kMaxBreakpoints = 10;

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The program file: the name as given, or with .COM or .EXE added, matching the
// folder's files without regard to case.
bool findProgram(const std::string& name, fs::path& out) {
    fs::path given(name);
    fs::path dir = given.parent_path().empty() ? fs::path(".") : given.parent_path();
    std::string base = upper(given.filename().string());
    std::vector<std::string> wanted;
    if (given.has_extension())
        wanted.push_back(base);
    else
        wanted = {base + ".COM", base + ".EXE", base};
    std::error_code ec;
    for (const std::string& w : wanted)
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (upper(entry.path().filename().string()) == w && entry.is_regular_file(ec)) {
                out = given.parent_path().empty() ? entry.path().filename() : entry.path();
                return true;
            }
    return false;
}

uint32_t linear(Address a) {
    return Memory::linear(a.segment, a.offset);
}

struct RegisterName {
    const char* name;
    int reg; // >= 0 a general register, -1 - segment for segments, -10 IP
};

const RegisterName kRegisters[] = {
    {"AX", AX},      {"BX", BX},      {"CX", CX},      {"DX", DX},
    {"SP", SP},      {"BP", BP},      {"SI", SI},      {"DI", DI},
    {"ES", -1 - ES}, {"CS", -1 - CS}, {"SS", -1 - SS}, {"DS", -1 - DS},
    {"FS", -1 - FS}, {"GS", -1 - GS}, {"IP", -10},     {"PC", -10},
};

struct FlagName {
    const char* set;
    const char* clear;
    uint32_t bit;
};

const FlagName kFlags[] = {
    {"OV", "NV", flag::OF}, {"DN", "UP", flag::DF}, {"EI", "DI", flag::IF}, {"NG", "PL", flag::SF},
    {"ZR", "NZ", flag::ZF}, {"AC", "NA", flag::AF}, {"PE", "PO", flag::PF}, {"CY", "NC", flag::CF},
};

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
        [this](const std::string& name, Address& at) { return labels_.find(name, at); });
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
    labels_.clear();
    fs::path found;
    loaded_ = false;
    if (!program_.empty() && findProgram(program_.string(), found) &&
        machine_.load(found, arguments_, error)) {
        program_ = found;
        loaded_ = true;
        const LoadedProgram& p = machine_.loadedProgram();
        bool exe = upper(found.extension().string()) == ".EXE" || p.cs != p.psp;
        labels_.load(found, uint16_t(p.psp + (exe ? 0x10 : 0)));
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
    currentLine_ = line;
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

// ---- A ------------------------------------------------------------------------

void Session::assemble(Cursor& c) {
    if (!c.atEnd()) nextAssemble_ = c.address(machine_.cpu().seg(CS));
    c.expectEnd();
    const bool cpu386 = options_.run.cpu == CpuModel::I386;
    std::string line;
    for (;;) {
        std::string prompt = hex4(nextAssemble_.segment) + ":" + hex4(nextAssemble_.offset) + " ";
        if (!input_.read(prompt, line)) break;
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) break;
        asm86::LineResult r =
            asm86::assembleLine(line, nextAssemble_.segment, nextAssemble_.offset, cpu386);
        if (!r.ok) {
            print(std::string(prompt.size() + first, ' ') + "^ Error\n");
            continue;
        }
        writeBytes(nextAssemble_, r.bytes);
        nextAssemble_.offset = uint16_t(nextAssemble_.offset + r.bytes.size());
    }
}

// ---- C, D, E, F, M, S ------------------------------------------------------------

void Session::compare(Cursor& c) {
    Range r = c.range(machine_.cpu().seg(DS), 0);
    if (r.length == 0) c.fail();
    Address other = c.address(r.start.segment);
    c.expectEnd();
    for (uint32_t i = 0; i < r.length; ++i) {
        Address a{r.start.segment, uint16_t(r.start.offset + i)};
        Address b{other.segment, uint16_t(other.offset + i)};
        uint8_t x = byteAt(a), y = byteAt(b);
        if (x != y)
            print(hex4(a.segment) + ":" + hex4(a.offset) + "  " + hex2(x) + "  " + hex2(y) + "  " +
                  hex4(b.segment) + ":" + hex4(b.offset) + "\n");
    }
}

void Session::dump(Cursor& c) {
    Range r;
    if (c.atEnd()) {
        r.start = nextDump_;
        r.length = std::min<uint32_t>(128, 0x10000u - r.start.offset);
    } else {
        r = c.range(machine_.cpu().seg(DS), 128);
        c.expectEnd();
    }
    print(dumpLines(machine_.memory(), r.start.segment, r.start.offset, r.length));
    nextDump_ = {r.start.segment, uint16_t(r.start.offset + r.length)};
}

void Session::enter(Cursor& c) {
    Address at = c.address(machine_.cpu().seg(DS));
    if (!c.atEnd()) {
        std::vector<uint8_t> bytes = c.byteList();
        writeBytes(at, bytes);
        return;
    }
    // One byte at a time: the old value is shown; a new value replaces it, a blank
    // goes on to the next byte, '-' back to the one before, the end of the line ends.
    std::string line;
    if (!input_.read(hex4(at.segment) + ":" + hex4(at.offset) + "  " + hex2(byteAt(at)) + ".",
                     line))
        return;
    std::string digits;
    auto commit = [&] {
        if (digits.empty()) return true;
        if (digits.size() > 2) return false;
        writeBytes(at, {uint8_t(std::stoul(digits, nullptr, 16))});
        digits.clear();
        return true;
    };
    for (size_t i = 0; i <= line.size(); ++i) {
        char ch = i < line.size() ? line[i] : '\n';
        if (std::isxdigit(static_cast<unsigned char>(ch))) {
            digits += ch;
        } else if (ch == ' ' || ch == '-' || ch == '\n') {
            if (!commit()) {
                error(i + 12);
                return;
            }
            if (ch == '\n') break;
            at.offset = uint16_t(at.offset + (ch == '-' ? -1 : 1));
        } else {
            error(i + 12);
            return;
        }
    }
}

void Session::fill(Cursor& c) {
    Range r = c.range(machine_.cpu().seg(DS), 0);
    if (r.length == 0) c.fail();
    std::vector<uint8_t> list = c.byteList();
    if (list.empty()) c.fail();
    std::vector<uint8_t> bytes(r.length);
    for (uint32_t i = 0; i < r.length; ++i) bytes[i] = list[i % list.size()];
    writeBytes(r.start, bytes);
}

void Session::move(Cursor& c) {
    Range r = c.range(machine_.cpu().seg(DS), 0);
    if (r.length == 0) c.fail();
    Address to = c.address(r.start.segment);
    c.expectEnd();
    // Read the whole block first, so that overlapping blocks move as a whole.
    std::vector<uint8_t> bytes(r.length);
    for (uint32_t i = 0; i < r.length; ++i)
        bytes[i] = byteAt({r.start.segment, uint16_t(r.start.offset + i)});
    writeBytes(to, bytes);
}

void Session::search(Cursor& c) {
    Range r = c.range(machine_.cpu().seg(DS), 0);
    if (r.length == 0) c.fail();
    std::vector<uint8_t> list = c.byteList();
    if (list.empty()) c.fail();
    for (uint32_t i = 0; i + list.size() <= r.length; ++i) {
        bool match = true;
        for (size_t k = 0; k < list.size() && match; ++k)
            match = byteAt({r.start.segment, uint16_t(r.start.offset + i + k)}) == list[k];
        if (match) print(hex4(r.start.segment) + ":" + hex4(uint16_t(r.start.offset + i)) + "\n");
    }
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
    std::string ext = upper(program_.extension().string());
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

// ---- R ---------------------------------------------------------------------------

void Session::registers(Cursor& c) {
    Cpu& cpu = machine_.cpu();
    if (c.atEnd()) {
        print(registerBlock(cpu, machine_.memory()));
        nextUnassemble_ = {cpu.seg(CS), cpu.ip()};
        return;
    }
    size_t at = c.position();
    std::string name = c.word();
    c.expectEnd();
    std::string line;
    if (name == "F") {
        std::string prompt = flagNames(cpu.flags()) + "  -";
        if (!input_.read(prompt, line)) return;
        Cursor f = cursor(line, 0);
        uint32_t flags = cpu.flags();
        while (!f.atEnd()) {
            size_t where = f.position();
            std::string word = f.word();
            bool known = false;
            for (const FlagName& fl : kFlags) {
                if (word == fl.set) flags |= fl.bit, known = true;
                if (word == fl.clear) flags &= ~fl.bit, known = true;
            }
            if (!known) {
                print(std::string(prompt.size() + where, ' ') + "^ Error\n");
                return;
            }
        }
        cpu.setFlags(flags);
        return;
    }
    for (const RegisterName& r : kRegisters) {
        if (name != r.name) continue;
        uint16_t value = r.reg >= 0     ? cpu.reg16(r.reg)
                         : r.reg == -10 ? cpu.ip()
                                        : cpu.seg(-1 - r.reg);
        if (!input_.read(std::string(r.name) + " " + hex4(value) + "\n:", line)) return;
        Cursor v = cursor(line, 0);
        if (v.atEnd()) return;
        try {
            uint16_t n = uint16_t(v.number(0xFFFF));
            v.expectEnd();
            if (r.reg >= 0)
                cpu.reg16(r.reg) = n;
            else if (r.reg == -10)
                cpu.setIp(n);
            else
                cpu.setSeg(-1 - r.reg, n);
        } catch (const BadInput& bad) {
            print(std::string(bad.column + 1, ' ') + "^ Error\n");
        }
        return;
    }
    throw BadInput{at};
}

// ---- U ---------------------------------------------------------------------------

void Session::unassemble(Cursor& c) {
    Range r;
    if (c.atEnd()) {
        r.start = nextUnassemble_;
        r.length = 32;
    } else {
        r = c.range(machine_.cpu().seg(CS), 32);
        c.expectEnd();
    }
    const Memory& memory = machine_.memory();
    uint32_t done = 0;
    Address at = r.start;
    while (done < r.length) {
        if (auto label = labels_.at(at)) print(*label + ":\n");
        disasm::Instruction in = decodeAt(memory, at.segment, at.offset);
        print(instructionLine(memory, at.segment, at.offset, in) + "\n");
        done += uint32_t(in.length);
        at.offset = uint16_t(at.offset + in.length);
        if (at.offset < r.start.offset) break; // wrapped at the segment's end
    }
    nextUnassemble_ = at;
}

// ---- G, T, P ---------------------------------------------------------------------

uint32_t Session::here() {
    Cpu& cpu = machine_.cpu();
    return Memory::linear(cpu.seg(CS), cpu.ip());
}

void Session::startAddress(Cursor& c) {
    if (!c.take('=')) return;
    Address a = c.address(machine_.cpu().seg(CS));
    machine_.cpu().setSeg(CS, a.segment);
    machine_.cpu().setIp(a.offset);
}

Session::Outcome Session::report(Stop why) {
    machine_.video().refresh();
    machine_.terminal().flush();
    Cpu& cpu = machine_.cpu();
    switch (why) {
    case Stop::Exited:
        ended_ = true;
        print("\nProgram terminated normally\n");
        return Outcome::Ended;
    case Stop::Unsupported: {
        char text[96];
        uint16_t op = cpu.faultOpcode();
        if (op > 0xFF)
            std::snprintf(text, sizeof text, "Unsupported instruction %02X %02X at %04X:%04X\n",
                          op >> 8, op & 0xFF, cpu.faultCs(), cpu.faultIp());
        else
            std::snprintf(text, sizeof text, "Unsupported instruction %02X at %04X:%04X\n", op,
                          cpu.faultCs(), cpu.faultIp());
        print(text);
        cpu.resume();
        return Outcome::Failed;
    }
    case Stop::Halted:
        print("HLT with interrupts disabled\n");
        cpu.resume();
        return Outcome::Failed;
    case Stop::Fault:
        print(cpu.faultText + "\n");
        cpu.resume();
        return Outcome::Failed;
    case Stop::Interrupted:
        print("^C\n");
        return Outcome::Stopped;
    default:
        return Outcome::Stopped;
    }
}

Session::Outcome Session::runTo(const std::vector<uint32_t>& breakpoints) {
    Memory& memory = machine_.memory();
    Cpu& cpu = machine_.cpu();
    // Leave a breakpoint at the current instruction first, so that G goes on from it.
    if (std::find(breakpoints.begin(), breakpoints.end(), here()) != breakpoints.end()) {
        Stop why = machine_.step();
        if (why != Stop::Running) return report(why);
    }
    struct Saved {
        uint32_t at;
        uint8_t byte;
    };
    std::vector<Saved> saved;
    for (uint32_t at : breakpoints) {
        bool again = false;
        for (const Saved& s : saved) again = again || s.at == at;
        if (again) continue;
        saved.push_back({at, memory.read8(at)});
        memory.write8(at, 0xCC); // INT 3
        cpu.memoryChanged(at, 1);
    }
    machine_.setInt3Trap(true);
    Terminal::interruptRequested().store(false); // a Ctrl+C typed at the prompt is old
    machine_.terminal().enterRawMode();
    Stop why = machine_.advance(0);
    machine_.terminal().restore();
    machine_.setInt3Trap(false);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        memory.write8(it->at, it->byte);
        cpu.memoryChanged(it->at, 1);
    }
    if (why == Stop::Breakpoint) {
        // Unwind the INT 3 frame; at one of ours, the breakpoint's instruction is next.
        uint16_t ip = cpu.pop16();
        uint16_t cs = cpu.pop16();
        uint16_t flags = cpu.pop16();
        cpu.setSeg(CS, cs);
        uint32_t at = Memory::linear(cs, uint16_t(ip - 1));
        bool ours =
            std::any_of(saved.begin(), saved.end(), [&](const Saved& s) { return s.at == at; });
        cpu.setIp(ours ? uint16_t(ip - 1) : ip);
        cpu.setFlags(flags);
        cpu.resume();
        machine_.video().refresh();
        return Outcome::Stopped;
    }
    return report(why);
}

Session::Outcome Session::singleStep(bool proceed) {
    Cpu& cpu = machine_.cpu();
    Memory& memory = machine_.memory();
    disasm::Instruction in = decodeAt(memory, cpu.seg(CS), cpu.ip());
    uint8_t op = memory.readAt(cpu.seg(CS), cpu.ip());
    bool overIt = proceed && in.runsOver;
    // An interrupt served by the machine itself has no code to step through.
    if (!overIt && (op == 0xCD || op == 0xCC || op == 0xCE)) {
        uint8_t vector = op == 0xCD   ? memory.readAt(cpu.seg(CS), uint16_t(cpu.ip() + 1))
                         : op == 0xCC ? 3
                                      : 4;
        overIt = memory.read16(uint32_t(vector) * 4 + 2) == Machine::kBiosSegment &&
                 !(op == 0xCE && !(cpu.flags() & flag::OF));
    }
    if (overIt) {
        uint32_t next = Memory::linear(cpu.seg(CS), uint16_t(cpu.ip() + in.length));
        return runTo({next});
    }
    // A REP string instruction steps one element at a time.
    if (in.mnemonic.starts_with("REP") && !in.memory.addr32) {
        uint16_t count = cpu.reg16(CX);
        if (count > 1) {
            uint16_t start = cpu.ip();
            cpu.reg16(CX) = 1;
            Stop why = machine_.step();
            if (why != Stop::Running) return report(why);
            cpu.reg16(CX) = uint16_t(count - 1);
            bool compares = in.mnemonic.find("CMPS") != std::string::npos ||
                            in.mnemonic.find("SCAS") != std::string::npos;
            bool zero = cpu.flags() & flag::ZF;
            bool ends = compares && (in.mnemonic.starts_with("REPNZ") ? zero : !zero);
            if (!ends) cpu.setIp(start);
            return Outcome::Stopped;
        }
    }
    Stop why = machine_.step();
    if (why != Stop::Running && why != Stop::Limit) return report(why);
    return Outcome::Stopped;
}

void Session::trace(Cursor& c, bool proceed) {
    startAddress(c);
    uint32_t count = 1;
    if (!c.atEnd()) count = c.number(0xFFFFFFFF);
    c.expectEnd();
    if (count == 0) c.fail();
    if (ended_) {
        print("Program terminated normally\n");
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        Outcome o = singleStep(proceed);
        if (o == Outcome::Ended) return;
        print(registerBlock(machine_.cpu(), machine_.memory()));
        machine_.terminal().flush();
        if (o == Outcome::Failed) break;
        if (Terminal::interruptRequested().exchange(false)) break;
    }
    nextUnassemble_ = {machine_.cpu().seg(CS), machine_.cpu().ip()};
}

void Session::go(Cursor& c) {
    startAddress(c);
    std::vector<uint32_t> breakpoints;
    while (!c.atEnd()) {
        size_t at = c.position();
        Address a = c.address(machine_.cpu().seg(CS));
        if (int(breakpoints.size()) == kMaxBreakpoints) throw BadInput{at};
        breakpoints.push_back(linear(a));
    }
    if (ended_) {
        print("Program terminated normally\n");
        return;
    }
    Outcome o = runTo(breakpoints);
    if (o == Outcome::Ended) return;
    print(registerBlock(machine_.cpu(), machine_.memory()));
    nextUnassemble_ = {machine_.cpu().seg(CS), machine_.cpu().ip()};
}

} // namespace quill::debug
