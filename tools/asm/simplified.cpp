// The simplified segment directives: .MODEL, .STACK, .DATA, .CODE and friends,
// with DGROUP, @data, @code, .STARTUP and .EXIT.
#include "assembler_impl.h"

namespace quill::asm86 {

// .DATA, .DATA?, .CONST, .FARDATA and .FARDATA?
void Assembler::dirSimplifiedSegment(const DirCall& c) {
    std::string_view d = c.spec.name;
    const std::vector<Token>& t = c.t;
    size_t p = c.word;
    if (d == ".DATA") // on a paragraph: DGROUP and the first variable start at 0
        openSimplified("_DATA", Align::Para, Combine::Public, "DATA", true, kRankData);
    else if (d == ".DATA?")
        openSimplified("_BSS", Align::Word, Combine::Public, "BSS", true, kRankBss);
    else if (d == ".CONST")
        openSimplified("CONST", Align::Word, Combine::Public, "CONST", true, kRankConst);
    else {
        bool bss = d == ".FARDATA?";
        std::string n = t[p + 1].kind == Tok::Ident ? nameOf(t[p + 1])
                                                    : std::string(bss ? "FAR_BSS" : "FAR_DATA");
        openSimplified(n, Align::Para, Combine::Private, bss ? "FAR_BSS" : "FAR_DATA", false, -1);
    }
}

void Assembler::dirCode(std::vector<Token>& t, size_t p) {
    if (model_ == Model::None) {
        error(".MODEL must come before .CODE");
        return;
    }
    bool farCode = model_ == Model::Medium || model_ == Model::Large || model_ == Model::Huge;
    std::string n = "_TEXT";
    if (farCode) {
        std::string base = moduleName_.substr(0, moduleName_.find('.'));
        n = (t[p].kind == Tok::Ident ? nameOf(t[p]) : base) + "_TEXT";
    }
    if (!openSimplified(n, Align::Word, Combine::Public, "CODE", model_ == Model::Tiny, kRankCode))
        return;
    codeSeg_ = curSeg_;
    segs_[size_t(curSeg_)].isCode = true;
}

// Sets up what the other simplified directives rely on: the model, DGROUP, the predefined symbols,
// the code segment and the ASSUME state. FLAT or an unknown name returns before model_ is touched,
// so a rejected .MODEL leaves the earlier setting in force.
void Assembler::dirModel(std::vector<Token>& t, size_t p) {
    if (t[p].kind != Tok::Ident) {
        error("Memory model expected after .MODEL");
        return;
    }
    std::string m = asciiUpper(t[p].text);
    if (m == "TINY")
        model_ = Model::Tiny;
    else if (m == "SMALL")
        model_ = Model::Small;
    else if (m == "MEDIUM")
        model_ = Model::Medium;
    else if (m == "COMPACT")
        model_ = Model::Compact;
    else if (m == "LARGE")
        model_ = Model::Large;
    else if (m == "HUGE")
        model_ = Model::Huge;
    else if (m == "FLAT") {
        error("FLAT model is not supported in 16-bit programs");
        return;
    } else {
        error("Unknown memory model: " + std::string(t[p].text));
        return;
    }
    int dg = ensureGroup("DGROUP");
    if (dg < 0) return;
    auto alias = [&](const char* name, SymKind kind, int index) {
        Symbol& s = symbols_.get(name);
        s.kind = kind;
        s.index = index;
        s.definedPass = pass_;
    };
    auto number = [&](const char* name, int64_t value) {
        Symbol& s = symbols_.get(name);
        s.kind = SymKind::Number;
        s.value = value;
        s.segment = -1;
        s.definedPass = pass_;
    };
    // Both names stand for DGROUP itself, because dirStack makes STACK a member of that group.
    alias("@data", SymKind::Group, dg);
    alias("@stack", SymKind::Group, dg);
    bool farCode = model_ == Model::Medium || model_ == Model::Large || model_ == Model::Huge;
    bool farData = model_ == Model::Compact || model_ == Model::Large || model_ == Model::Huge;
    number("@CodeSize", farCode ? 1 : 0);
    // HUGE also counts as far data, so it has to be tested first to get 2. COMPACT and LARGE then
    // give 1, and TINY, SMALL and MEDIUM give 0.
    number("@DataSize", model_ == Model::Huge ? 2 : farData ? 1 : 0);
    number("@Model", int(model_));
    // The code segment exists from here on so that @code and ASSUME CS can name it.
    std::string codeName = "_TEXT";
    // With far code each module gets a code segment of its own: a moduleName_ of main.asm gives
    // main_TEXT. Without a dot, find returns npos and the whole name is kept.
    if (farCode) codeName = moduleName_.substr(0, moduleName_.find('.')) + "_TEXT";
    int code = segmentIndex(codeName, true);
    if (code < 0) return;
    SegmentState& cs = segs_[size_t(code)];
    // A segment that is already declared keeps its own alignment, combine type, class and rank.
    if (!cs.declared) {
        cs.declared = true;
        cs.data.align = Align::Word;
        cs.data.combine = Combine::Public;
        cs.data.className = "CODE";
        cs.isCode = true;
        cs.simplifiedRank = kRankCode;
    }
    // In TINY the code joins DGROUP too, so CS, DS and SS can share one base. The group test keeps
    // a segment that already has a group from being listed again.
    if (model_ == Model::Tiny && cs.data.group < 0) {
        cs.data.group = dg;
        groups_[size_t(dg)].segments.push_back(code);
    }
    alias("@code", SymKind::Segment, code);
    // CS must be assumed to the same base that the code's offsets are measured from: the group in
    // TINY, the code segment itself in the other models.
    assume_[kSegCS] = model_ == Model::Tiny ? AssumeEntry{AssumeEntry::Group, dg}
                                            : AssumeEntry{AssumeEntry::Segment, code};
    assume_[kSegDS] = {AssumeEntry::Group, dg};
    assume_[kSegSS] = {AssumeEntry::Group, dg};
    assume_[kSegES] = {};
}

// Opens or reopens a segment and makes it current. The alignment, combine type, class and rank
// count only when the segment is first declared; later openings ignore them. After false nothing
// was opened, so the caller must not emit into the segment.
bool Assembler::openSimplified(const std::string& name, Align align, Combine combine,
                               const std::string& cls, bool inDgroup, int rank) {
    if (model_ == Model::None) {
        error(".MODEL must come before simplified segment directives");
        return false;
    }
    if (structActive_ >= 0) {
        error("Segment directive inside a structure");
        return false;
    }
    int idx = segmentIndex(name, true);
    if (idx < 0) return false;
    SegmentState& s = segs_[size_t(idx)];
    if (!s.declared) {
        s.declared = true;
        s.simplifiedRank = rank;
        s.data.align = align;
        s.data.combine = combine;
        s.data.className = cls;
    }
    if (inDgroup) {
        int dg = ensureGroup("DGROUP");
        // Reopening a segment finds its group already set, so DGROUP lists it once however often
        // the directive is used.
        if (dg >= 0 && s.data.group < 0) {
            s.data.group = dg;
            groups_[size_t(dg)].segments.push_back(idx);
        }
    }
    // a simplified directive closes whatever segment was open
    segStack_.clear();
    openSegment(idx);
    return true;
}

// Code first, then the other segments as they were opened, then DGROUP's
// simplified members in their fixed order with STACK last: data offsets start at
// 0 and the stack grows away from the variables.
std::vector<int> Assembler::objectSegmentOrder() const {
    std::vector<int> order;
    // The outer loop goes by rank and the inner one by index, so segments of equal rank keep their
    // order. Ranks {data, -1, code} at indexes 0, 1, 2 give 2, 1, 0. A segment whose rank is
    // missing from this list would be left out of the result, so a new rank has to be added here.
    for (int rank : {kRankCode, -1, kRankData, kRankConst, kRankBss, kRankStack})
        for (size_t i = 0; i < segs_.size(); ++i)
            if (segs_[i].simplifiedRank == rank) order.push_back(int(i));
    return order;
}

void Assembler::dirStack(std::vector<Token>& t, size_t p) {
    int64_t size = 1024;
    if (t[p].kind != Tok::End) {
        Value v = evaluate(t, p);
        if (!v.isConst() || v.num <= 0 || v.num > 0xFFFF) {
            if (!v.bad) error("Stack size must be a constant from 1 to 65535");
            return;
        }
        size = v.num;
    }
    // openSimplified clears the stack of open segments, so it is saved and put back: .STACK only
    // reserves space, and the source goes on in the segment it was in. With none open, curSeg_
    // returns to -1.
    std::vector<int> saved = segStack_;
    if (!openSimplified("STACK", Align::Para, Combine::Stack, "STACK", true, kRankStack)) return;
    reserve(size);
    segStack_ = saved;
    curSeg_ = segStack_.empty() ? -1 : segStack_.back();
}

// .STARTUP loads DS with DGROUP and moves the stack into DGROUP so that SS = DS,
// as near-data models expect; the tiny model starts at 100h.
void Assembler::dirStartup() {
    if (model_ == Model::None || curSeg_ < 0) {
        error(".STARTUP needs .MODEL and .CODE");
        return;
    }
    startupSeen_ = true;
    std::vector<std::string> lines;
    if (model_ == Model::Tiny) {
        lines = {"org 100h", "@Startup:"};
    } else {
        // BX becomes (SS - DGROUP) * 16, the distance in bytes between the two bases, so SS:SP
        // still points at the same byte after the switch. With DGROUP 1000h and SS 1020h, BX is
        // 200h and an SP of 400h becomes 600h. The shift is done in four steps because the 8086
        // has no immediate shift count above 1. Interrupts stay off while SS and SP do not match.
        lines = {"@Startup:",  "mov dx, DGROUP", "mov ds, dx", "mov bx, ss", "sub bx, dx",
                 "shl bx, 1",  "shl bx, 1",      "shl bx, 1",  "shl bx, 1",  "cli",
                 "mov ss, dx", "add sp, bx",     "sti"};
        // Far-data models keep just the label and the loading of DS; SS and SP stay as they were
        // at program entry.
        if (model_ == Model::Compact || model_ == Model::Large || model_ == Model::Huge)
            lines.resize(3);
    }
    pushSynthetic(std::move(lines));
}

void Assembler::dirExit(const std::string& line, std::vector<Token>& t, size_t p) {
    if (t[p].kind == Tok::End) {
        // Without an operand AL is not touched, so DOS takes whatever it holds as the exit code.
        pushSynthetic({"mov ah, 4Ch", "int 21h"});
        return;
    }
    std::string rest = line.substr(t[p].pos);
    size_t semi = rest.find(';');
    if (semi != std::string::npos) rest.resize(semi);
    // The operand goes in as source text, so .EXIT 2 gives "mov al, 2". AL is loaded before AH, so
    // an operand that reads AH still sees its old value.
    pushSynthetic({"mov al, " + rest, "mov ah, 4Ch", "int 21h"});
}

} // namespace quill::asm86
