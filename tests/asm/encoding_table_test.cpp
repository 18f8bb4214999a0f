// Every instruction form of the table, with all registers, addressing modes and
// immediate sizes, is assembled by us and (in NASM's syntax) by NASM; ndisasm must
// decode both byte streams to the same instruction list.
#include "asm_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace asmtest;

namespace {

struct Case {
    std::string ours;   // MASM syntax
    std::string theirs; // NASM syntax
};

const char* const kR8[] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
const char* const kR16[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
const char* const kR32[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
const char* const kSreg[] = {"es", "cs", "ss", "ds"};

struct Mem {
    const char* ours;
    const char* theirs;
};
// every 16-bit addressing mode with no, byte and word displacements, direct
// addresses, and segment overrides
const Mem kMem[] = {
    {"[bx+si]", "[bx+si]"},
    {"[bx+di]", "[bx+di]"},
    {"[bp+si]", "[bp+si]"},
    {"[bp+di]", "[bp+di]"},
    {"[si]", "[si]"},
    {"[di]", "[di]"},
    {"[bp]", "[bp]"},
    {"[bx]", "[bx]"},
    {"[bx+si+12h]", "[bx+si+0x12]"},
    {"[bp+di-2]", "[bp+di-2]"},
    {"[si+7Fh]", "[si+0x7f]"},
    {"[di-80h]", "[di-0x80]"},
    {"[bp+4]", "[bp+4]"},
    {"[bx+1234h]", "[bx+0x1234]"},
    {"[bp+si+0ABCDh]", "[bp+si+0xabcd]"},
    {"[di+100h]", "[di+0x100]"},
    {"ds:[1234h]", "[0x1234]"}, // a bare [1234h] is the immediate 1234h
    {"es:[bx]", "[es:bx]"},
    {"cs:[si+2]", "[cs:si+2]"},
    {"ss:[bx+di]", "[ss:bx+di]"},
    {"ds:[bp]", "[ds:bp]"},
    {"es:[0FFFFh]", "[es:0xffff]"},
    {"[bx][si]", "[bx+si]"},
    {"8[bp][di]", "[bp+di+8]"},
};

std::vector<Case> generate() {
    std::vector<Case> c;
    auto add = [&](const std::string& a, const std::string& b) { c.push_back({a, b}); };
    const char* const alu[] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
    for (const char* op : alu) {
        std::string o = op;
        for (int i = 0; i < 8; ++i) {
            add(o + " " + kR8[i] + "," + kR8[7 - i], o + " " + kR8[i] + "," + kR8[7 - i]);
            add(o + " " + kR16[i] + "," + kR16[(i + 3) % 8],
                o + " " + kR16[i] + "," + kR16[(i + 3) % 8]);
            add(o + " " + kR8[i] + ",12h", o + " " + kR8[i] + ",0x12");
            add(o + " " + kR16[i] + ",5", o + " " + kR16[i] + ",5");
            add(o + " " + kR16[i] + ",-3", o + " " + kR16[i] + ",-3");
            add(o + " " + kR16[i] + ",1234h", o + " " + kR16[i] + ",0x1234");
            add(o + " " + kR32[i] + "," + kR32[(i + 1) % 8],
                o + " " + kR32[i] + "," + kR32[(i + 1) % 8]);
        }
        add(o + " eax,12345678h", o + " eax,0x12345678");
        add(o + " ecx,-2", o + " ecx,-2");
        for (const Mem& m : kMem) {
            std::string mo = m.ours, mt = m.theirs;
            add(o + " al," + mo, o + " al," + mt);
            add(o + " " + mo + ",dh", o + " " + mt + ",dh");
            add(o + " si," + mo, o + " si," + mt);
            add(o + " " + mo + ",bp", o + " " + mt + ",bp");
            add(o + " byte ptr " + mo + ",80h", o + " byte " + mt + ",0x80");
            add(o + " word ptr " + mo + ",7", o + " word " + mt + ",7");
            add(o + " word ptr " + mo + ",4321h", o + " word " + mt + ",0x4321");
        }
        add(o + " dword ptr [bx],9", o + " dword [bx],9");
        add(o + " [si],ebx", o + " [si],ebx");
    }
    // MOV: every register pair class, immediates, segment registers, moffs
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            add(std::string("mov ") + kR8[i] + "," + kR8[j],
                std::string("mov ") + kR8[i] + "," + kR8[j]);
            add(std::string("mov ") + kR16[i] + "," + kR16[j],
                std::string("mov ") + kR16[i] + "," + kR16[j]);
        }
        add(std::string("mov ") + kR8[i] + ",0FEh", std::string("mov ") + kR8[i] + ",0xfe");
        add(std::string("mov ") + kR16[i] + ",0BEEFh", std::string("mov ") + kR16[i] + ",0xbeef");
        add(std::string("mov ") + kR32[i] + ",12345678h",
            std::string("mov ") + kR32[i] + ",0x12345678");
        add(std::string("mov ") + kR32[i] + "," + kR32[7 - i],
            std::string("mov ") + kR32[i] + "," + kR32[7 - i]);
    }
    for (const char* s : kSreg) {
        for (const char* r : kR16) {
            if (std::string(s) != "cs")
                add(std::string("mov ") + s + "," + r, std::string("mov ") + s + "," + r);
            add(std::string("mov ") + r + "," + s, std::string("mov ") + r + "," + s);
        }
        add(std::string("mov ") + s + ",[bx+2]", std::string("mov ") + s + ",[bx+2]");
        add(std::string("mov [bp+si],") + s, std::string("mov [bp+si],") + s);
        add(std::string("push ") + s, std::string("push ") + s);
        if (std::string(s) != "cs") add(std::string("pop ") + s, std::string("pop ") + s);
    }
    add("push fs", "push fs");
    add("pop gs", "pop gs");
    add("mov fs,ax", "mov fs,ax");
    for (const Mem& m : kMem) {
        std::string mo = m.ours, mt = m.theirs;
        add("mov al," + mo, "mov al," + mt);
        add("mov ax," + mo, "mov ax," + mt);
        add("mov " + mo + ",al", "mov " + mt + ",al");
        add("mov " + mo + ",ax", "mov " + mt + ",ax");
        add("mov cx," + mo, "mov cx," + mt);
        add("mov " + mo + ",bh", "mov " + mt + ",bh");
        add("mov byte ptr " + mo + ",12h", "mov byte " + mt + ",0x12");
        add("mov word ptr " + mo + ",1234h", "mov word " + mt + ",0x1234");
        add("mov eax," + mo, "mov eax," + mt);
        add("lea di," + mo, "lea di," + mt);
        add("les bx,dword ptr " + mo, "les bx," + mt);
        add("lds si,dword ptr " + mo, "lds si," + mt);
        add("xchg ax," + mo, "xchg ax," + mt);
        add("test " + mo + ",dl", "test " + mt + ",dl");
        add("test word ptr " + mo + ",8000h", "test word " + mt + ",0x8000");
        add("inc byte ptr " + mo, "inc byte " + mt);
        add("dec word ptr " + mo, "dec word " + mt);
        add("push word ptr " + mo, "push word " + mt);
        add("pop word ptr " + mo, "pop word " + mt);
        add("call word ptr " + mo, "call word " + mt);
        add("jmp word ptr " + mo, "jmp word " + mt);
        add("call dword ptr " + mo, "call far " + mt);
        add("jmp dword ptr " + mo, "jmp far " + mt);
    }
    const char* const unary[] = {"not", "neg", "mul", "imul", "div", "idiv"};
    for (const char* u : unary) {
        std::string o = u;
        for (int i = 0; i < 8; ++i) {
            add(o + " " + kR8[i], o + " " + kR8[i]);
            add(o + " " + kR16[i], o + " " + kR16[i]);
        }
        add(o + " byte ptr [bx+si+3]", o + " byte [bx+si+3]");
        add(o + " word ptr [bp-6]", o + " word [bp-6]");
        add(o + " ecx", o + " ecx");
    }
    const char* const shifts[] = {"rol", "ror", "rcl", "rcr", "shl", "sal", "shr", "sar"};
    for (const char* s : shifts) {
        std::string o = s;
        std::string t = o == "sal" ? "shl" : o;
        for (int i = 0; i < 8; i += 3) {
            add(o + " " + kR8[i] + ",1", t + " " + kR8[i] + ",1");
            add(o + " " + kR16[i] + ",1", t + " " + kR16[i] + ",1");
            add(o + " " + kR8[i] + ",cl", t + " " + kR8[i] + ",cl");
            add(o + " " + kR16[i] + ",cl", t + " " + kR16[i] + ",cl");
            add(o + " " + kR16[i] + ",4", t + " " + kR16[i] + ",4");
        }
        add(o + " byte ptr [di],1", t + " byte [di],1");
        add(o + " word ptr [bx+2],cl", t + " word [bx+2],cl");
        add(o + " byte ptr [si],3", t + " byte [si],3");
        add(o + " eax,cl", t + " eax,cl");
    }
    for (int i = 0; i < 8; ++i) {
        add(std::string("inc ") + kR16[i], std::string("inc ") + kR16[i]);
        add(std::string("dec ") + kR16[i], std::string("dec ") + kR16[i]);
        add(std::string("inc ") + kR8[i], std::string("inc ") + kR8[i]);
        add(std::string("dec ") + kR8[i], std::string("dec ") + kR8[i]);
        add(std::string("push ") + kR16[i], std::string("push ") + kR16[i]);
        add(std::string("pop ") + kR16[i], std::string("pop ") + kR16[i]);
        add(std::string("push ") + kR32[i], std::string("push ") + kR32[i]);
        add(std::string("xchg ") + kR16[i] + ",ax", std::string("xchg ") + kR16[i] + ",ax");
        add(std::string("xchg ") + kR8[i] + ",dl", std::string("xchg ") + kR8[i] + ",dl");
        add(std::string("xchg ") + kR16[i] + ",si", std::string("xchg ") + kR16[i] + ",si");
        add(std::string("test ") + kR8[i] + ",bl", std::string("test ") + kR8[i] + ",bl");
        add(std::string("test ") + kR16[i] + ",di", std::string("test ") + kR16[i] + ",di");
        add(std::string("test ") + kR8[i] + ",40h", std::string("test ") + kR8[i] + ",0x40");
        add(std::string("test ") + kR16[i] + ",4000h", std::string("test ") + kR16[i] + ",0x4000");
        add(std::string("call ") + kR16[i], std::string("call ") + kR16[i]);
        add(std::string("jmp ") + kR16[i], std::string("jmp ") + kR16[i]);
        add(std::string("imul ") + kR16[i] + ",cx,7", std::string("imul ") + kR16[i] + ",cx,7");
        add(std::string("imul ") + kR16[i] + ",[bx],300",
            std::string("imul ") + kR16[i] + ",[bx],300");
        add(std::string("imul ") + kR16[i] + ",dx", std::string("imul ") + kR16[i] + ",dx");
        add(std::string("movzx ") + kR16[i] + "," + kR8[i],
            std::string("movzx ") + kR16[i] + "," + kR8[i]);
        add(std::string("movsx ") + kR32[i] + ",byte ptr [si]",
            std::string("movsx ") + kR32[i] + ",byte [si]");
        add(std::string("movzx ") + kR32[i] + ",word ptr [bp+2]",
            std::string("movzx ") + kR32[i] + ",word [bp+2]");
        add(std::string("bsf ") + kR16[i] + ",[di]", std::string("bsf ") + kR16[i] + ",[di]");
        add(std::string("bsr ") + kR32[i] + ",eax", std::string("bsr ") + kR32[i] + ",eax");
        add(std::string("bt ") + kR16[i] + ",ax", std::string("bt ") + kR16[i] + ",ax");
        add(std::string("bts ") + kR16[i] + ",5", std::string("bts ") + kR16[i] + ",5");
        add(std::string("btr word ptr [bx],") + kR16[i], std::string("btr [bx],") + kR16[i]);
        add(std::string("btc ") + kR32[i] + ",31", std::string("btc ") + kR32[i] + ",31");
        add(std::string("shld ") + kR16[i] + ",bx,3", std::string("shld ") + kR16[i] + ",bx,3");
        add(std::string("shrd ") + kR16[i] + ",cx,cl", std::string("shrd ") + kR16[i] + ",cx,cl");
        add(std::string("cmpxchg ") + kR16[i] + ",dx", std::string("cmpxchg ") + kR16[i] + ",dx");
        add(std::string("xadd [bx],") + kR8[i], std::string("xadd [bx],") + kR8[i]);
    }
    const char* const plain[] = {
        "aaa",   "aas",   "cbw",   "cwd",   "clc",   "cld",   "cli",    "cmc",   "daa",   "das",
        "hlt",   "into",  "iret",  "lahf",  "nop",   "popf",  "pushf",  "sahf",  "stc",   "std",
        "sti",   "xlatb", "cmpsb", "cmpsw", "lodsb", "lodsw", "movsb",  "movsw", "scasb", "scasw",
        "stosb", "stosw", "insb",  "insw",  "outsb", "outsw", "pusha",  "popa",  "leave", "cdq",
        "cwde",  "movsd", "stosd", "lodsd", "aam",   "aad",   "pushad", "popad"};
    for (const char* p : plain) add(p, p);
    add("xlat", "xlatb");
    add("rep movsb", "rep movsb");
    add("rep stosw", "rep stosw");
    add("repe cmpsb", "repe cmpsb");
    add("repne scasb", "repne scasb");
    add("lock xchg [bx],ax", "lock xchg [bx],ax");
    add("movs byte ptr es:[di],byte ptr [si]", "movsb");
    add("movs word ptr [di],es:[si]", "es movsw");
    add("lods byte ptr cs:[si]", "cs lodsb");
    add("stos word ptr es:[di]", "stosw");
    add("cmps byte ptr [si],byte ptr es:[di]", "cmpsb");
    add("scas word ptr es:[di]", "scasw");
    add("int 3", "int3");
    add("int 21h", "int 0x21");
    add("int 10h", "int 0x10");
    add("in al,60h", "in al,0x60");
    add("in ax,dx", "in ax,dx");
    add("in al,dx", "in al,dx");
    add("out 43h,al", "out 0x43,al");
    add("out dx,ax", "out dx,ax");
    add("out dx,al", "out dx,al");
    add("ret", "ret");
    add("ret 4", "ret 4");
    add("retf", "retf");
    add("retf 2", "retf 2");
    add("push 5", "push byte 5");
    add("push 1234h", "push word 0x1234");
    add("enter 8,0", "enter 8,0");
    add("bound ax,dword ptr [bx]", "bound ax,[bx]");
    add("aam 16", "aam 16");
    add("sete al", "sete al");
    add("setnz byte ptr [bx]", "setnz byte [bx]");
    add("lss sp,dword ptr [bx]", "lss sp,[bx]");
    add("bswap eax", "bswap eax");
    return c;
}

// ndisasm's instruction text without address, bytes and the immediate-size hints
// ("byte +5" is the sign-extended form of "5").
std::vector<std::string> disassemble(const std::string& path) {
    std::string out = run("ndisasm -b16 " + path);
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) {
        if (l.size() < 28) continue;
        if (l[0] == ' ' || l[0] == '-') { // continuation of a long instruction's bytes
            continue;
        }
        std::string ins = l.substr(28);
        // "byte +0x5" is the sign-extended byte form of 0x5; "byte -0x3" of 0xfffd
        // (or 0xfffffffd for 32-bit operations)
        bool wide = std::regex_search(ins, std::regex("\\be(ax|bx|cx|dx|si|di|sp|bp)\\b|dword"));
        std::smatch m;
        static const std::regex kSigned("(byte|word|dword) ([+-])0x([0-9a-f]+)");
        while (std::regex_search(ins, m, kSigned)) {
            unsigned long long v = std::stoull(m[3].str(), nullptr, 16);
            if (m[2] == "-") v = (wide ? 0x100000000ull : 0x10000ull) - v;
            char buf[32];
            std::snprintf(buf, sizeof buf, "0x%llx", v);
            ins = m.prefix().str() + buf + m.suffix().str();
        }
        // xchg and test are symmetric: compare their operands in a fixed order
        if (ins.rfind("xchg ", 0) == 0 || ins.rfind("test ", 0) == 0) {
            size_t comma = ins.find(',');
            if (comma != std::string::npos) {
                std::string a = ins.substr(5, comma - 5), b = ins.substr(comma + 1);
                if (b < a) std::swap(a, b);
                ins = ins.substr(0, 5) + a + "," + b;
            }
        }
        lines.push_back(ins);
    }
    return lines;
}

} // namespace

TEST(EncodingTable, AgreesWithNdisasmOnEveryForm) {
    if (!haveNasm() || !onPath("ndisasm")) GTEST_SKIP() << "nasm/ndisasm not installed";
    std::vector<Case> cases = generate();
    std::vector<uint8_t> ours;
    std::string nasmSource = "bits 16\n";
    std::vector<size_t> failedToAssemble;
    for (size_t i = 0; i < cases.size(); ++i) {
        quill::asm86::AsmResult r = assembleInCode(cases[i].ours, ".486");
        ASSERT_EQ(r.errors, 0) << cases[i].ours << ": " << firstMessage(r);
        const auto& seg = r.module.segments.at(0);
        ASSERT_FALSE(seg.bytes.empty()) << cases[i].ours;
        ours.insert(ours.end(), seg.bytes.begin(), seg.bytes.end());
        nasmSource += cases[i].theirs + "\n";
    }
    std::string dir = scratch();
    writeBytes(dir + "/ours.bin", ours);
    writeFile(dir + "/theirs.asm", nasmSource);
    int st = 0;
    std::string msg = run("nasm -f bin -o " + dir + "/theirs.bin " + dir + "/theirs.asm 2>&1", &st);
    ASSERT_EQ(st, 0) << msg;
    std::vector<std::string> a = disassemble(dir + "/ours.bin");
    std::vector<std::string> b = disassemble(dir + "/theirs.bin");
    ASSERT_EQ(b.size(), cases.size()) << "reference stream did not decode one line per case";
    for (size_t i = 0; i < cases.size() && i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "case " << i << ": " << cases[i].ours;
    EXPECT_EQ(a.size(), b.size());
}
