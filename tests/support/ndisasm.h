#pragma once
// ndisasm as an oracle for decoded instructions: runs it over byte sequences laid out
// in 16-byte slots, and brings its text and the disassembler's to one spelling (case,
// number notation, size words, condition aliases) so that the two can be compared.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace quill::test {

constexpr size_t kSlot = 16;

inline std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
}

// One spelling for both disassemblers' texts.
inline std::string canonical(std::string text, bool ndisasm) {
    text = lower(text);
    for (const char* w : {"tbyte ptr ", "qword ptr ", "dword ptr ", "word ptr ", "byte ptr ",
                          "tword ", "qword ", "dword ", "word ", "byte ", "short ", "near "})
        replaceAll(text, w, "");
    // Coprocessor registers: ours ST and ST(3), ndisasm's st0 and st3, with the stack
    // top left out ("fadd st3") or written as "to" when it is the source.
    for (char d = '0'; d <= '7'; ++d)
        replaceAll(text, std::string("st(") + d + ")", std::string("st") + d);
    // ndisasm writes the segment inside the brackets.
    for (const char* s : {"es", "cs", "ss", "ds", "fs", "gs"})
        replaceAll(text, std::string("[") + s + ":", std::string(s) + ":[");
    std::string mnemonic, rest;
    size_t space = text.find(' ');
    mnemonic = text.substr(0, space);
    rest = space == std::string::npos ? "" : text.substr(space + 1);
    // Prefix words belong to the mnemonic.
    while (mnemonic == "rep" || mnemonic == "repe" || mnemonic == "repne" || mnemonic == "repz" ||
           mnemonic == "repnz") {
        size_t next = rest.find(' ');
        std::string word = rest.substr(0, next);
        if (mnemonic == "rep" && (word.starts_with("cmps") || word.starts_with("scas")))
            mnemonic = "repz";
        mnemonic = (mnemonic == "repe"    ? "repz"
                    : mnemonic == "repne" ? "repnz"
                                          : mnemonic) +
                   " " + word;
        rest = next == std::string::npos ? "" : rest.substr(next + 1);
    }
    if (!ndisasm && mnemonic.starts_with("f"))
        rest.erase(0, rest.find_first_not_of(' ') == std::string::npos
                          ? rest.size()
                          : rest.find_first_not_of(' '));
    if (!ndisasm && mnemonic.starts_with("f") && rest.size() == 6 && rest.starts_with("st,st"))
        rest = rest.substr(3);
    else if (!ndisasm && mnemonic.starts_with("f") && rest.size() == 6 && rest.ends_with(",st"))
        rest = (mnemonic.ends_with("p") ? "" : "to ") + rest.substr(0, 3);
    else if (!ndisasm && mnemonic.starts_with("f") && rest == "st")
        rest = "st0";
    static const std::map<std::string, std::string> kAlias = {
        {"fsetpm", "fnsetpm"}, {"jc", "jb"},       {"jnc", "jnb"},      {"jna", "jbe"},
        {"jnl", "jge"},        {"jng", "jle"},     {"setc", "setb"},    {"setnc", "setnb"},
        {"setna", "setbe"},    {"setnl", "setge"}, {"setng", "setle"},  {"loopne", "loopnz"},
        {"loope", "loopz"},    {"xlatb", "xlat"},  {"int3", "int"},     {"pushfw", "pushf"},
        {"popfw", "popf"},     {"iretw", "iret"},  {"pushaw", "pusha"}, {"popaw", "popa"},
        {"retn", "ret"},
    };
    if (ndisasm) {
        if (auto it = kAlias.find(mnemonic); it != kAlias.end()) mnemonic = it->second;
        if (text == "int3") rest = "3";
        if ((mnemonic == "aam" || mnemonic == "aad") && rest == "0xa") rest.clear();
    }
    // Numbers: ndisasm's 0x-prefixed, ours bare hex; both become plain lower hex.
    std::string out;
    for (size_t i = 0; i < rest.size();) {
        if (std::isalnum(static_cast<unsigned char>(rest[i]))) {
            size_t j = i;
            while (j < rest.size() && std::isalnum(static_cast<unsigned char>(rest[j]))) ++j;
            std::string tok = rest.substr(i, j - i);
            bool number = false;
            std::string digits = tok;
            if (tok.size() > 2 && tok.starts_with("0x")) {
                digits = tok.substr(2);
                number = true;
            } else if (!ndisasm || std::isdigit(static_cast<unsigned char>(tok[0]))) {
                number = tok.find_first_not_of("0123456789abcdef") == std::string::npos;
            }
            if (number) {
                char b[24];
                std::snprintf(b, sizeof b, "%llx", std::strtoull(digits.c_str(), nullptr, 16));
                out += b;
            } else {
                out += tok;
            }
            i = j;
        } else {
            if (rest[i] != ' ') out += rest[i];
            ++i;
        }
    }
    return out.empty() ? mnemonic : mnemonic + " " + out;
}

struct Theirs {
    std::string text;
    int length = 0;
};

// Runs ndisasm over the cases laid out in 16-byte slots filled with NOP; returns
// what it says at each slot's start.
inline std::vector<Theirs> ndisasm(const std::vector<std::vector<uint8_t>>& cases, size_t first,
                                   size_t count, const std::filesystem::path& dir) {
    std::filesystem::path bin = dir / "table.bin", txt = dir / "table.txt";
    {
        std::ofstream out(bin, std::ios::binary);
        for (size_t i = first; i < first + count; ++i) {
            std::vector<uint8_t> slot = cases[i];
            slot.resize(kSlot, 0x90);
            out.write(reinterpret_cast<const char*>(slot.data()), std::streamsize(slot.size()));
        }
    }
    std::string cmd = "ndisasm -b16 '" + bin.string() + "' > '" + txt.string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::vector<Theirs> result(count);
    std::ifstream in(txt);
    std::string line;
    Theirs* last = nullptr;
    while (std::getline(in, line)) {
        // "00000010  8B4612            mov ax,[bp+0x12]"; long encodings continue on a
        // line of their own: "         -1A".
        if (line.starts_with(' ')) {
            size_t dash = line.find('-');
            if (last && dash != std::string::npos) last->length += int(line.size() - dash - 1) / 2;
            continue;
        }
        last = nullptr;
        if (line.size() < 28) continue;
        unsigned long offset = std::strtoul(line.substr(0, 8).c_str(), nullptr, 16);
        if (offset % kSlot != 0) continue;
        std::string hexBytes = line.substr(10, 18);
        hexBytes.erase(hexBytes.find_last_not_of(' ') + 1);
        result[offset / kSlot] = {line.substr(28), int(hexBytes.size() / 2)};
        last = &result[offset / kSlot];
    }
    return result;
}

} // namespace quill::test
