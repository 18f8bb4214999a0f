// dosrun: runs a 16-bit DOS program (.com or .exe) in the terminal.

#include "dos/program_file.h"
#include "machine.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: dosrun [options] program[.exe|.com] [arguments]\n"
    "options:\n"
    "  --cpu 8086|186|386      processor to emulate (default 8086)\n"
    "  --fpu none|8087|287|387 coprocessor beside it (default 8087, with --cpu 386 387)\n"
    "  --codepage 437|936|utf8 character set of the program's text, typed and shown\n"
    "                          (default 437, or the DOSRUN_CODEPAGE environment variable)\n"
    "  --max-instructions N    stop the program after N instructions; a wait in a\n"
    "                          service (INT 15h AH=86h, a key) counts one per microsecond\n"
    "  --max-seconds N         stop the program after N seconds; a decimal such as\n"
    "                          0.5 is allowed\n"
    "  --stats                 report the instructions executed and their rate\n"
    "  --help, --version       show this text, or the version, and end\n"
    "The exit code is the program's return code; 255 when it could not run to its end.\n";

// Why `text` is not a limit: "" when it is one. Both limits are written alike: digits,
// and for seconds an optional decimal part ("2", "0.25", ".5"), with nothing before or
// after them (no blank, sign, exponent, unit or lone dot).
std::string limitProblem(const char* text, bool decimal) {
    if (!text) return "the number is missing";
    if (!*text) return "the number is empty";
    const char* p = text;
    bool digits = false, nonZero = false;
    auto digitRun = [&] {
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
            digits = true;
            nonZero = nonZero || *p != '0';
        }
    };
    digitRun();
    if (decimal && *p == '.') {
        ++p;
        const bool before = digits;
        digits = false;
        digitRun();
        if (!digits) return before ? "it ends in a dot" : "a dot is no number";
    }
    if (*p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isspace(c)) return "it has a blank";
        if (c == '-' || c == '+') return "it has a sign";
        if (c == '.') return decimal ? "it has a second dot" : "it is not a whole number";
        return "'" + std::string(1, char(c)) + "' is not a digit";
    }
    if (!digits) return "it is no number";
    if (!nonZero) return "it is zero";
    return "";
}

bool parseNumber(const char* text, uint64_t& out, std::string& why) {
    why = limitProblem(text, false);
    if (!why.empty()) return false;
    errno = 0;
    const unsigned long long v = std::strtoull(text, nullptr, 10);
    if (errno) {
        why = "it is too large";
        return false;
    }
    out = v;
    return true;
}

bool parseSeconds(const char* text, double& out, std::string& why) {
    why = limitProblem(text, true);
    if (!why.empty()) return false;
    errno = 0;
    const double v = std::strtod(text, nullptr);
    if (errno || !(v > 0) || !std::isfinite(v)) {
        why = "it is too large";
        return false;
    }
    out = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    quill::dosrun::RunOptions options;
    bool stats = false;
    if (const char* cp = std::getenv("DOSRUN_CODEPAGE")) {
        int n = quill::dosrun::Codepage::parse(cp);
        if (n) options.codepage = n;
    }
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        std::string opt = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (opt == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (opt == "--version") {
            std::cout << "dosrun (Quill) " QUILL_VERSION "\n";
            return 0;
        }
        if (opt == "--fpu") {
            quill::dosrun::FpuModel m;
            if (!value || !quill::dosrun::parseFpuModel(value, m)) {
                std::cerr << "dosrun: --fpu takes none, 8087, 287 or 387\n";
                return 255;
            }
            options.fpu = m;
            ++i;
            continue;
        }
        if (opt == "--cpu") {
            std::string v = value ? value : "";
            if (v == "8086" || v == "8088")
                options.cpu = quill::dosrun::CpuModel::I8086;
            else if (v == "186" || v == "80186" || v == "188")
                options.cpu = quill::dosrun::CpuModel::I186;
            else if (v == "386" || v == "80386")
                options.cpu = quill::dosrun::CpuModel::I386;
            else {
                std::cerr << "dosrun: --cpu takes 8086, 186 or 386\n";
                return 255;
            }
            ++i;
        } else if (opt == "--codepage") {
            int n = value ? quill::dosrun::Codepage::parse(value) : 0;
            if (!n) {
                std::cerr << "dosrun: --codepage takes 437, 936 or utf8\n";
                return 255;
            }
            options.codepage = n;
            ++i;
        } else if (opt == "--stats") {
            stats = true;
        } else if (opt == "--max-instructions") {
            std::string why;
            if (!parseNumber(value, options.maxInstructions, why)) {
                std::cerr << "dosrun: --max-instructions takes a positive number of "
                             "instructions, such as 1000000: "
                          << why << "\n";
                return 255;
            }
            ++i;
        } else if (opt == "--max-seconds") {
            std::string why;
            if (!parseSeconds(value, options.maxSeconds, why)) {
                std::cerr << "dosrun: --max-seconds takes a positive number of seconds, "
                             "such as 2 or 0.5: "
                          << why << "\n";
                return 255;
            }
            ++i;
        } else {
            std::cerr << "dosrun: unknown option " << opt << "\n" << kUsage;
            return 255;
        }
    }
    if (i >= argc) {
        std::cerr << kUsage;
        return 255;
    }
    fs::path program;
    if (!quill::dosrun::findProgramFile(argv[i], program)) {
        std::cerr << "dosrun: program not found: " << argv[i] << "\n";
        return 255;
    }
    std::vector<std::string> arguments(argv + i + 1, argv + argc);
    quill::dosrun::Machine machine(options);
    std::string error;
    if (!machine.load(program, arguments, error)) {
        std::cerr << "dosrun: " << program.filename().string() << ": " << error << "\n";
        return 255;
    }
    auto started = std::chrono::steady_clock::now();
    int code = machine.run();
    if (stats) {
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        unsigned long long n = machine.instructionsExecuted();
        std::fprintf(stderr, "dosrun: %llu instructions in %.3f s (%.1f million per second)\n", n,
                     seconds, seconds > 0 ? double(n) / seconds / 1e6 : 0.0);
    }
    return code;
}
