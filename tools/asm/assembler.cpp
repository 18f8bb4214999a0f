// The pass driver and line dispatcher.
//
// Every pass reads the whole source again. Symbols keep the values of the
// previous pass, so forward references see last pass's addresses; passes repeat
// until no label moves (at most kMaxPasses). Messages of the last pass are the
// ones reported.
#include "assembler_impl.h"
#include "omf/debug_comments.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::asm86 {
namespace {
constexpr int kMaxPasses = 12;
// Bounds that keep runaway macros and error floods cheap.
constexpr long kMaxExpandedLines = 300000; // per pass
constexpr size_t kMaxKeptMessages = 1000;
constexpr int kMaxWhileRounds = 65536;

// Views into `text` (which the SourceFile keeps), one per line, without line ends.
// A DOS end-of-file mark ends the text.
std::vector<std::string_view> splitLines(const std::string& text) {
    std::string_view all(text);
    size_t eof = all.find('\x1a');
    if (eof != std::string_view::npos) all = all.substr(0, eof);
    std::vector<std::string_view> lines;
    lines.reserve(size_t(std::count(all.begin(), all.end(), '\n')) + 1);
    size_t start = 0;
    while (start < all.size()) {
        size_t nl = all.find('\n', start);
        size_t end = nl == std::string_view::npos ? all.size() : nl;
        size_t cut = end > start && all[end - 1] == '\r' ? end - 1 : end;
        if (nl == std::string_view::npos) { // a last line without its line end
            if (cut > start) lines.push_back(all.substr(start, cut - start));
            break;
        }
        lines.push_back(all.substr(start, cut - start));
        start = nl + 1;
    }
    return lines;
}

// FFh, ABCDh: hex digits and an H, but starting with a letter
bool looksLikeHex(std::string_view name) {
    if (name.size() < 2 || (name.back() != 'h' && name.back() != 'H')) return false;
    for (size_t i = 0; i + 1 < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Sources and include files are read whole; a bound keeps a huge or endless file (a
// device such as /dev/zero) from taking all memory.
constexpr size_t kMaxSourceBytes = 16u << 20;

// Reads a source or include file: only a regular file, at most kMaxSourceBytes. Returns
// "" when read, else the reason it was not; `missing` tells that no such file exists.
// A FIFO or device is never waited on: it is opened without blocking and refused.
std::string readSource(const std::string& path, std::string& out, bool& missing) {
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return std::strerror(errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (uint64_t(st.st_size) > kMaxSourceBytes) return "file too large";
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return "it is not a regular file";
            return std::strerror(errno);
        }
        if (n == 0) break;
        if (out.size() + size_t(n) > kMaxSourceBytes) return "file too large"; // it grew
        out.append(buffer, size_t(n));
    }
    return "";
}
} // namespace

Assembler::Assembler(const AsmOptions& options)
    : options_(options), symbols_(options.caseSensitive) {}

AsmResult Assembler::run(const std::string& fileName, const std::string& text) {
    auto main = std::make_unique<SourceFile>();
    main->name = fileName;
    main->dir = folderOf(fileName);
    main->written = fileName;
    main->number = 1;
    main->text = text;
    main->lines = splitLines(main->text);
    mainFile_ = main.get();
    files_.push_back(std::move(main));
    std::string base = fileName.substr(fileName.find_last_of("/\\") + 1);
    moduleName_ = base;

    AsmResult result;
    for (pass_ = 1; pass_ <= kMaxPasses; ++pass_) {
        runPass();
        if (fatal_) break;
        if (pass_ == 1 && !usedUnknown_) break;
        if (pass_ >= 2 && !changed_) break;
    }
    if (pass_ > kMaxPasses) { // the last pass still moved a symbol: its bytes cannot be trusted
        --pass_;
        curFile_ = changedFile_;
        curLine_ = changedLine_;
        lineHadError_ = false;
        error("Phase error: the value of " + changedName_ + " keeps changing between passes");
    }
    result.passes = pass_;
    result.messages = messages_;
    result.echoed = echoed_;
    for (const auto& m : messages_) {
        if (m.severity == Severity::Warning)
            ++result.warnings;
        else
            ++result.errors;
        if (m.severity == Severity::Fatal) result.fatal = true;
    }
    result.errors += droppedErrors_;
    result.warnings += droppedWarnings_;
    if (!result.fatal) buildModule(result);
    if (options_.listing) result.listing = formatListing(result);
    return result;
}

void Assembler::resetPass() {
    frames_.clear();
    messages_.clear();
    echoed_.clear();
    listed_.clear();
    references_.clear();
    listingOff_ = false;
    expansionListing_ = 1;
    fatal_ = changed_ = usedUnknown_ = endSeen_ = false;
    droppedErrors_ = droppedWarnings_ = 0;
    curSeg_ = -1;
    segStack_.clear();
    procs_.clear();
    assume_ = {};
    cpu_ = Cpu::I8086;
    radix_ = 10;
    model_ = Model::None;
    cond_.clear();
    collecting_.reset();
    commentDelim_ = 0;
    structActive_ = -1;
    localCounter_ = 0;
    macroDepth_ = 0;
    expansionBytes_ = 0;
    expandedLines_ = 0;
    start_ = {};
    publicNames_.clear();
    publicLines_.clear();
    codeSeg_ = -1;
    startupSeen_ = false;
    jumps_ = locals_ = noSegmentReported_ = false;
    localScope_ = scopeCounter_ = anonLabels_ = jumpOrdinal_ = 0;
    lineSerial_ = 0;
    for (auto& s : segs_) {
        s.lines.clear();
        s.lastLine = 0;
        s.pc = 0;
        s.data.size = 0;
        s.data.bytes.clear();
        s.data.written.clear();
        s.data.fixups.clear();
        s.filled = 0;
        s.tooLarge = false;
    }
}

void Assembler::runPass() {
    resetPass();
    Frame f;
    f.file = mainFile_;
    frames_.push_back(std::move(f));
    const std::string* line = nullptr;
    if (!options_.listing) {
        while (!endSeen_ && !fatal_ && (line = nextLine()) != nullptr) processLine(*line);
    } else {
        while (!endSeen_ && !fatal_ && (line = nextLine()) != nullptr) {
            beginListedLine(*line);
            processLine(*line);
            endListedLine();
        }
    }
    if (fatal_) return;
    if (collecting_ || commentDelim_ || !cond_.empty()) {
        curFile_ = mainFile_;
        curLine_ = int(mainFile_->lines.size());
        if (collecting_)
            fatal("Unexpected end of file in macro or repeat block");
        else if (commentDelim_)
            fatal("Unexpected end of file in COMMENT");
        else
            fatal("Unexpected end of file: missing ENDIF");
        return;
    }
    if (!endSeen_) {
        curFile_ = mainFile_;
        curLine_ = std::max(1, int(mainFile_->lines.size()));
        error("Missing END directive");
    }
    // publics must name something defined
    for (size_t i = 0; i < publicNames_.size(); ++i) {
        Symbol* s = symbols_.find(publicNames_[i]);
        if (!s || s->definedPass != pass_ ||
            (s->kind != SymKind::Label && s->kind != SymKind::Variable &&
             s->kind != SymKind::Number)) {
            curFile_ = mainFile_;
            curLine_ = publicLines_[i];
            lineHadError_ = false;
            error("Undefined public symbol: " + publicNames_[i]);
        }
    }
}

// The next line to assemble. A file line is copied into one reused buffer; an
// expansion line stays where its frame keeps it until the frame is left, which
// happens only here. Either way the pointer holds while the line is processed
// (EXITM only marks its frame as finished).
const std::string* Assembler::nextLine() {
    while (!frames_.empty()) {
        Frame& f = frames_.back();
        if (f.file) {
            if (f.next < f.file->lines.size()) {
                curFile_ = f.file;
                curLine_ = int(++f.next);
                ++lineSerial_;
                fileLine_.assign(f.file->lines[f.next - 1]);
                return &fileLine_;
            }
        } else {
            if (f.next == f.lines.size() && !f.whileCondition.empty() && !f.lines.empty()) {
                if (f.rounds >= kMaxWhileRounds) { // a runaway loop: stop here, in one pass
                    fatal("WHILE repeated " + std::to_string(kMaxWhileRounds) +
                          " times: its condition never became false");
                    return nullptr;
                } else if (whileHolds(f.whileCondition)) {
                    ++f.rounds;
                    f.next = 0;
                } else {
                    f.whileCondition.clear();
                }
            }
            if (f.next < f.lines.size()) {
                if (++expandedLines_ > kMaxExpandedLines) {
                    fatal("Macro expansion too large");
                    return nullptr;
                }
                return &f.lines[f.next++];
            }
        }
        if (f.isMacro) --macroDepth_;
        expansionBytes_ -= f.bytes;
        frames_.pop_back();
    }
    return nullptr;
}

std::string Assembler::here() const {
    return curFile_ ? curFile_->name + "(" + std::to_string(curLine_) + ")" : std::string();
}

void Assembler::error(const std::string& message) {
    if (lineHadError_) return; // one error per line keeps follow-on noise out
    lineHadError_ = true;
    if (messages_.size() >= kMaxKeptMessages) { // counted, not kept
        ++droppedErrors_;
        return;
    }
    messages_.push_back({Severity::Error, curFile_ ? curFile_->name : "", curLine_, message});
}

void Assembler::warning(const std::string& message) {
    if (messages_.size() >= kMaxKeptMessages) {
        ++droppedWarnings_;
        return;
    }
    messages_.push_back({Severity::Warning, curFile_ ? curFile_->name : "", curLine_, message});
}

void Assembler::fatal(const std::string& message) {
    messages_.push_back({Severity::Fatal, curFile_ ? curFile_->name : "", curLine_, message});
    fatal_ = true;
}

std::string Assembler::nameOf(const Token& t) const {
    return std::string(t.text);
}

std::string Assembler::scopedName(std::string_view name, bool defining) {
    if (name.size() < 2 || name[0] != '@') return std::string(name);
    if (name.size() == 2) {
        char c = char(name[1] & ~0x20);
        int n = name[1] == '@' ? (defining ? anonLabels_++ : -1)
                : c == 'B'     ? anonLabels_ - 1
                : c == 'F'     ? anonLabels_
                               : -1;
        if (n < 0) return std::string(name);
        return "@@\x02" + std::to_string(n);
    }
    if (!locals_ || name[1] != '@') return std::string(name);
    int scope = procs_.empty() ? localScope_ : procs_.back().scope;
    return std::string(name) + "\x01" + std::to_string(scope);
}

int64_t Assembler::currentOffset() const {
    if (structActive_ >= 0) return int64_t(structs_[size_t(structActive_)].bytes.size());
    return curSeg_ >= 0 ? segs_[size_t(curSeg_)].pc : 0;
}

int Assembler::groupOfSegment(int segment) const {
    if (segment < 0 || size_t(segment) >= segs_.size()) return -1;
    return segs_[size_t(segment)].data.group;
}

const std::string* Assembler::structName(int index) const {
    if (index < 0 || size_t(index) >= structs_.size()) return nullptr;
    return &structs_[size_t(index)].symbol->name;
}

Symbol* Assembler::reference(std::string_view name, bool& forward, bool& unknown) {
    Symbol* s = name[0] == '@' ? symbols_.find(scopedName(name, false)) : symbols_.find(name);
    if (!s || s->kind == SymKind::None || s->definedPass == 0) {
        unknown = forward = true;
        if (pass_ == 1)
            usedUnknown_ = true;
        else if (looksLikeHex(name))
            error("Hex number must start with a digit: write 0" + std::string(name) + " (" +
                  std::string(name) + " is read as a name)");
        else
            error("Undefined symbol: " + std::string(name));
        return s;
    }
    if (s->definedPass != pass_) {
        forward = true;
        if (pass_ == 1) usedUnknown_ = true;
    }
    if (options_.crossReference) {
        size_t i = size_t(s->id);
        if (references_.size() <= i) references_.resize(i + 1);
        if (references_[i].empty() || references_[i].back() != curLine_)
            references_[i].push_back(curLine_);
    }
    return s;
}

Value Assembler::evaluate(const std::vector<Token>& t, size_t& p) {
    return parseExpression(*this, t, p);
}

// Evaluates without reporting: EQU tries a number first and falls back to text.
Value Assembler::evaluateQuiet(const std::vector<Token>& t, size_t& p, bool& ok) {
    size_t before = messages_.size();
    bool hadError = lineHadError_;
    bool unknownBefore = usedUnknown_;
    lineHadError_ = false;
    Value v = parseExpression(*this, t, p);
    ok = !lineHadError_ && !v.bad;
    if (!ok) {
        messages_.resize(before);
        usedUnknown_ = unknownBefore;
    }
    lineHadError_ = hadError;
    return v;
}

bool Assembler::expectEnd(const std::vector<Token>& t, size_t p) {
    if (t[p].kind == Tok::End) return true;
    error("Extra characters on line: " + std::string(t[p].text));
    return false;
}

const SourceFile* Assembler::loadFile(const std::string& path, const std::string& shownName,
                                      std::string* problem, const std::string& written) {
    for (const auto& f : files_)
        if (f->name == shownName) return f.get();
    auto f = std::make_unique<SourceFile>();
    bool missing = false;
    std::string why = readSource(path, f->text, missing);
    if (!why.empty()) {
        if (!missing && problem) *problem = why;
        return nullptr;
    }
    f->name = shownName;
    f->written = written.empty() ? shownName : written;
    f->dir = folderOf(path);
    f->lines = splitLines(f->text);
    f->number = int(files_.size()) + 1;
    files_.push_back(std::move(f));
    return files_.back().get();
}

void Assembler::pushSynthetic(std::vector<std::string> lines) {
    Frame f;
    f.lines = std::move(lines);
    frames_.push_back(std::move(f));
}

// ----- symbol definitions

bool Assembler::checkRedefinition(Symbol& s, SymKind kind) {
    if (s.definedPass == pass_ && s.kind != SymKind::None) {
        error("Symbol already defined: " + s.name);
        return false;
    }
    if (s.kind == SymKind::Extern && s.definedPass == pass_) {
        error("Symbol already defined as external: " + s.name);
        return false;
    }
    (void)kind;
    return true;
}

void Assembler::markChanged(const Symbol& s) {
    changed_ = true;
    changedFile_ = curFile_;
    changedLine_ = curLine_;
    changedName_ = s.name;
}

void Assembler::noteValue(Symbol& s, int segment, int64_t value, int type) {
    if (s.definedPass != pass_ - 1 || s.segment != segment || s.value != value || s.type != type)
        markChanged(s);
    s.segment = segment;
    s.value = value;
    s.type = type;
    s.definedPass = pass_;
    s.definedLine = curLine_;
}

void Assembler::defineLabel(const Token& nameTok, int type) {
    if (structActive_ >= 0) {
        error("Label not allowed in a structure: " + nameOf(nameTok));
        return;
    }
    if (!requireSegment()) return;
    bool local = nameTok.text[0] == '@' && nameTok.text.size() > 1 && nameTok.text[1] == '@';
    if (!local) localScope_ = ++scopeCounter_; // a plain label starts a new stretch
    Symbol& s = local ? symbols_.get(scopedName(nameTok.text, true)) : symbols_.get(nameTok.text);
    if (local) s.name = nameOf(nameTok); // messages show the name as written
    if (!checkRedefinition(s, SymKind::Label)) return;
    if (s.kind != SymKind::None && s.kind != SymKind::Label && s.kind != SymKind::Variable &&
        s.definedPass > 0) {
        error("Symbol already defined: " + s.name);
        return;
    }
    s.kind = SymKind::Label;
    s.length = 1;
    noteValue(s, curSeg_, segs_[size_t(curSeg_)].pc, type);
}

void Assembler::defineVariable(const Token& nameTok, int type, int length, int structType,
                               int lengthOf) {
    if (structActive_ >= 0) {
        Symbol& f = symbols_.get(nameTok.text);
        if (f.definedPass == pass_) {
            error("Symbol already defined: " + f.name);
            return;
        }
        f.kind = SymKind::Field;
        f.length = length;
        f.lengthOf = lengthOf;
        f.structType = structType;
        int64_t off = int64_t(structs_[size_t(structActive_)].bytes.size());
        f.segment = -1;
        f.value = off;
        f.type = type;
        f.definedPass = pass_;
        structs_[size_t(structActive_)].fields.push_back({off, type, length, structType});
        return;
    }
    if (!requireSegment()) return;
    Symbol& s = symbols_.get(nameTok.text);
    if (!checkRedefinition(s, SymKind::Variable)) return;
    if (s.kind != SymKind::None && s.kind != SymKind::Label && s.kind != SymKind::Variable &&
        s.definedPass > 0) {
        error("Symbol already defined: " + s.name);
        return;
    }
    s.kind = SymKind::Variable;
    s.length = length;
    s.lengthOf = lengthOf;
    s.structType = structType;
    noteValue(s, curSeg_, segs_[size_t(curSeg_)].pc, type);
}

// ----- emission

// Reported once per pass: every line after the first would only repeat it.
bool Assembler::noSegment() {
    if (!noSegmentReported_) {
        noSegmentReported_ = true;
        error("Code or data outside any segment: open one with SEGMENT, or use .MODEL with "
              ".CODE and .DATA");
    }
    lineHadError_ = true;
    return false;
}

void Assembler::setPc(int64_t pc) {
    if (structActive_ >= 0) {
        auto& b = structs_[size_t(structActive_)].bytes;
        if (pc >= 0 && pc <= 0xFFFF) b.resize(size_t(pc), 0);
        return;
    }
    SegmentState* s = seg();
    if (!s) return;
    if (pc < 0 || pc > 0x10000) {
        if (!s->tooLarge) error("Location counter out of range: segment larger than 64K");
        s->tooLarge = true;
        pc = std::clamp<int64_t>(pc, 0, 0x10000);
    }
    s->pc = pc;
    if (uint32_t(pc) > s->data.size) s->data.size = uint32_t(pc);
}

void Assembler::emitBytes(const uint8_t* b, size_t n) {
    if (!requireSegment()) return;
    if (structActive_ >= 0) {
        auto& v = structs_[size_t(structActive_)].bytes;
        if (v.size() + n <= 0x10000) v.insert(v.end(), b, b + n);
        return;
    }
    SegmentState& s = segs_[size_t(curSeg_)];
    if (s.pc + int64_t(n) > 0x10000) {
        if (!s.tooLarge) error("Segment larger than 64K");
        s.tooLarge = true;
        return;
    }
    size_t at = size_t(s.pc), end = at + n;
    if (s.data.bytes.size() < end) { // grow in large steps; buildModule trims to `filled`
        size_t grown = std::min<size_t>(0x10000, std::max<size_t>(4096, 2 * end));
        s.data.bytes.resize(grown, 0);
        s.data.written.resize(grown, 0);
    }
    if (options_.lineNumbers && n > 0 && s.lastLine != lineSerial_) noteLineStart(s);
    std::copy(b, b + n, s.data.bytes.begin() + long(at));
    std::fill_n(s.data.written.begin() + long(at), n, uint8_t(1));
    if (end > s.filled) s.filled = end;
    s.pc = int64_t(end);
    if (uint32_t(end) > s.data.size) s.data.size = uint32_t(end);
}

// The first byte a source line emits into a segment. The lines of a macro or repeat
// expansion are the line that expanded them: curFile_ and curLine_ stay there.
void Assembler::noteLineStart(SegmentState& s) {
    s.lastLine = lineSerial_;
    if (!curFile_ || curLine_ <= 0 || curLine_ > 0xFFFF) return; // LINNUM holds a word
    s.lines.push_back({curFile_->number, uint16_t(curLine_), uint32_t(s.pc)});
}

void Assembler::reserve(int64_t n) {
    if (!requireSegment()) return;
    if (structActive_ >= 0) {
        auto& v = structs_[size_t(structActive_)].bytes;
        if (int64_t(v.size()) + n <= 0x10000) v.resize(v.size() + size_t(n), 0);
        return;
    }
    setPc(segs_[size_t(curSeg_)].pc + n);
}

// Fixup frames: an explicit GROUP: or SEGMENT: override wins; then the ASSUME of
// the segment register used for a memory operand; otherwise the target's group
// when its segment belongs to one (offsets in DGROUP are group-relative, which is
// what DS = DGROUP programs need), else the target segment itself.
void Assembler::addFixup(FixLoc loc, bool selfRelative, const Value& v, int sreg, int64_t disp) {
    if (structActive_ >= 0) {
        error("Relocatable value not allowed in a structure");
        return;
    }
    SegmentState* s = seg();
    if (!s) return;
    Fixup f;
    f.offset = uint32_t(s->pc);
    f.loc = loc;
    f.selfRelative = selfRelative;
    f.displacement = int32_t(disp);
    if (v.base != Value::Base::None) {
        f.target = v.base == Value::Base::Segment ? RefKind::Segment
                   : v.base == Value::Base::Group ? RefKind::Group
                                                  : RefKind::Extern;
        f.targetIndex = v.baseIndex;
        f.frame = RefKind::Target;
        f.displacement = 0;
    } else if (v.rel == Value::Rel::Extern) {
        f.target = RefKind::Extern;
        f.targetIndex = v.relIndex;
        f.frame = RefKind::Target;
    } else {
        f.target = RefKind::Segment;
        f.targetIndex = v.relIndex;
        int g = groupOfSegment(v.relIndex);
        f.frame = g >= 0 ? RefKind::Group : RefKind::Target;
        f.frameIndex = g;
        if (sreg >= 0 && assume_[size_t(sreg)].kind != AssumeEntry::Nothing) {
            const AssumeEntry& a = assume_[size_t(sreg)];
            if (a.kind == AssumeEntry::Group && a.index == g) {
                f.frame = RefKind::Group;
                f.frameIndex = g;
            } else if (a.kind == AssumeEntry::Segment && a.index == v.relIndex) {
                f.frame = RefKind::Segment;
                f.frameIndex = v.relIndex;
            }
        }
    }
    if (v.hasFrame) {
        f.frame = v.frameKind;
        f.frameIndex = v.frameIndex;
    }
    s->data.fixups.push_back(f);
}

// Emits a data or immediate value of `size` bytes, with a fixup when it is relocatable.
void Assembler::emitValue(const Value& v, int size, int sreg) {
    uint8_t buf[10] = {0};
    int64_t n = v.num;
    if (v.bad || v.unknown) n = 0;
    if (!v.bad && !v.unknown && (v.relocatable())) {
        if (v.base != Value::Base::None) {
            if (size != 2 && size != 4)
                error("Segment value needs a word");
            else
                addFixup(FixLoc::Base16, false, v, sreg, 0);
            emitBytes(buf, size_t(size));
            return;
        }
        if (size == 1) {
            addFixup(FixLoc::LowByte, false, v, sreg, n);
            emitBytes(buf, 1);
            return;
        }
        if (size == 2) {
            addFixup(FixLoc::Offset16, false, v, sreg, n);
            emitBytes(buf, 2);
            return;
        }
        if (size == 4) { // far pointer: offset, then segment
            addFixup(FixLoc::Pointer32, false, v, sreg, n);
            emitBytes(buf, 4);
            return;
        }
        error("Relocatable value too large for its field");
        emitBytes(buf, size_t(size));
        return;
    }
    if (!v.bad && !v.unknown) {
        bool fits = true;
        if (size == 1)
            fits = n >= -256 && n <= 255;
        else if (size == 2)
            fits = n >= -65536 && n <= 65535;
        else if (size == 4)
            fits = n >= -0x100000000ll && n <= 0xFFFFFFFFll;
        if (!fits)
            error("Value out of range: " +
                  (valueText_ && !valueText_->empty() ? *valueText_ : shownValue(n)));
    }
    uint64_t u = uint64_t(n);
    for (int i = 0; i < size && i < 10; ++i)
        buf[i] = i < 8 ? uint8_t(u >> (8 * i)) : (n < 0 ? 0xFF : 0);
    emitBytes(buf, size_t(size));
}

// ----- lines

void Assembler::processLine(const std::string& line) {
    lineHadError_ = false;
    if (commentDelim_) {
        if (line.find(commentDelim_) != std::string::npos) commentDelim_ = 0;
        return;
    }
    std::vector<Token>& t = toks_; // reused: one line is handled at a time
    tokenize(line, t);
    if (collecting_) {
        collectLine(line, t);
        return;
    }
    if (t[0].kind == Tok::End) return;
    char first = t[0].kind == Tok::Ident ? char(t[0].text[0] & ~0x20) : '\0';
    if (first == 'I' || first == 'E') { // IF..., ELSE..., ENDIF
        std::string keyword = asciiUpper(t[0].text);
        if (conditionalDirective(keyword, line, t, 0)) return;
    }
    if (!condActive()) return;
    dispatch(line, t, 0);
}

void Assembler::dispatch(const std::string& line, std::vector<Token>& t, size_t p) {
    for (const auto& tk : t)
        if (tk.kind == Tok::String && tk.unterminated) {
            error("Missing closing quote");
            return;
        }
    if (t[p].is('%') && t[p + 1].kind == Tok::Ident && equalsNoCase(t[p + 1].text, "OUT")) {
        echo(line, t[p + 1].pos + 3);
        return;
    }
    if (t[p].kind != Tok::Ident) {
        error("Syntax error: " + std::string(t[p].text));
        return;
    }
    // label:  (a segment register followed by ':' is an override prefix, not a label)
    if (t[p + 1].is(':') && lookupRegister(t[p].text).kind == RegKind::None) {
        if (condActive()) defineLabel(t[p], kTypeNear);
        p += 2;
        if (t[p].is(':')) ++p; // name:: (public label)
        if (t[p].kind == Tok::End) return;
        if (t[p].is('%') && t[p + 1].kind == Tok::Ident && equalsNoCase(t[p + 1].text, "OUT")) {
            echo(line, t[p + 1].pos + 3);
            return;
        }
        if (t[p].kind != Tok::Ident) {
            error("Syntax error: " + std::string(t[p].text));
            return;
        }
    }
    std::string keyword = asciiUpper(t[p].text);
    // name DIRECTIVE ...  (a register in second place means an instruction's operand)
    InsClass cls = classifyInstruction(keyword);
    if (t[p + 1].is('=') || (t[p + 1].kind == Tok::Ident && !t[p + 2].is(','))) {
        std::string_view second = t[p + 1].is('=') ? std::string_view("=") : t[p + 1].text;
        if (lookupRegister(second).kind == RegKind::None) {
            // "mov byte ptr [di],7": a type before PTR starts an operand, not a definition
            bool typePtr = t[p + 2].kind == Tok::Ident && t[p + 2].text.size() == 3 &&
                           equalsNoCase(t[p + 2].text, "PTR");
            if (!typePtr && isDirectiveWord(second) && textMacroLine(line, t, p, second)) return;
            if (!typePtr && isDirectiveWord(second) &&
                namedDirective(asciiUpper(second), line, t, p))
                return;
            // name STRUCTYPE <...>
            Symbol* st = (t[p + 1].kind == Tok::Ident && (!structs_.empty() || !records_.empty()))
                             ? symbols_.find(t[p + 1].text)
                             : nullptr;
            if (st && st->kind == SymKind::Struct && cls.kind == InsKind::None &&
                !isDirectiveWord(keyword)) {
                dirStructData(*st, &t[p], t, p + 2);
                return;
            }
            if (st && st->kind == SymKind::Record && cls.kind == InsKind::None &&
                !isDirectiveWord(keyword)) {
                dirRecordData(*st, &t[p], t, p + 2);
                return;
            }
        }
    }
    // no directive is spelt like an instruction, so one lookup settles most lines
    if (cls.kind == InsKind::None && isDirectiveWord(keyword) && lineDirective(keyword, line, t, p))
        return;
    Symbol* s = (macroCount_ > 0 || !structs_.empty()) ? symbols_.find(t[p].text) : nullptr;
    if (s && s->kind == SymKind::Macro && s->definedPass == pass_) {
        expandMacro(*s, line, t[p].pos + t[p].text.size());
        return;
    }
    if (s && s->kind == SymKind::Struct) { // STRUCTYPE <...> without a name
        dirStructData(*s, nullptr, t, p + 1);
        return;
    }
    if (cls.kind != InsKind::None) {
        instruction(keyword, cls, t, p);
        return;
    }
    if (!s) s = symbols_.find(t[p].text);
    if (s && s->kind == SymKind::Record && s->definedPass == pass_) {
        dirRecordData(*s, nullptr, t, p + 1);
        return;
    }
    if (s && s->kind == SymKind::Text && textDepth_ < 16) {
        expandTextAt(*s, line, t, p);
        return;
    }
    error("Illegal instruction: " + std::string(t[p].text));
}

// A text macro standing for the start of a line: the line with its text in place.
void Assembler::expandTextAt(const Symbol& s, const std::string& line, const std::vector<Token>& t,
                             size_t p) {
    std::string expanded = s.text + line.substr(t[p].pos + t[p].text.size());
    std::vector<Token> et;
    tokenize(expanded, et);
    ++textDepth_;
    if (et[0].kind != Tok::End) dispatch(expanded, et, 0);
    --textDepth_;
}

// "S DB 1" with S a text macro names what S stands for; the directives that
// define S itself keep the name.
bool Assembler::textMacroLine(const std::string& line, std::vector<Token>& t, size_t p,
                              std::string_view directive) {
    if (textDepth_ >= 16) return false;
    static constexpr std::string_view kDefining[] = {"EQU",     "TEXTEQU", "CATSTR", "SUBSTR",
                                                     "SIZESTR", "INSTR",   "="};
    for (std::string_view d : kDefining)
        if (equalsNoCase(directive, d)) return false;
    Symbol* s = symbols_.find(t[p].text);
    if (!s || s->kind != SymKind::Text || s->definedPass != pass_) return false;
    expandTextAt(*s, line, t, p);
    return true;
}

// ----- module

void Assembler::buildModule(AsmResult& result) {
    ObjectModule& m = result.module;
    m.moduleName = moduleName_;
    m.dosseg = dosseg_;
    std::vector<int> order = objectSegmentOrder();
    std::vector<int> newIndex(segs_.size(), -1);
    for (size_t i = 0; i < order.size(); ++i) newIndex[size_t(order[i])] = int(i);
    auto renumber = [&](int seg) { return seg >= 0 ? newIndex[size_t(seg)] : seg; };
    for (int index : order) {
        const SegmentState& s = segs_[size_t(index)];
        SegmentData d = s.data;
        d.bytes.resize(s.filled);
        d.written.resize(s.filled);
        d.name = symbols_.external(s.data.name);
        d.className = symbols_.external(s.data.className);
        if (d.bytes.size() > d.size) d.size = uint32_t(d.bytes.size());
        for (Fixup& f : d.fixups) {
            if (f.target == RefKind::Segment) f.targetIndex = renumber(f.targetIndex);
            if (f.frame == RefKind::Segment) f.frameIndex = renumber(f.frameIndex);
        }
        if (options_.lineNumbers) d.lines = s.lines;
        m.segments.push_back(std::move(d));
    }
    for (const auto& g : groups_) {
        GroupData d = g;
        d.name = symbols_.external(g.name);
        for (int& seg : d.segments) seg = renumber(seg);
        std::sort(d.segments.begin(), d.segments.end());
        m.groups.push_back(std::move(d));
    }
    for (const auto& e : externs_) m.externs.push_back(symbols_.external(e));
    for (const auto& name : publicNames_) {
        Symbol* s = symbols_.find(name);
        if (!s) continue;
        PublicName p;
        p.name = symbols_.external(s->name);
        p.segment = renumber(s->segment);
        p.offset = uint32_t(s->value);
        m.publics.push_back(p);
    }
    m.start = start_;
    m.start.segment = renumber(start_.segment);
    if (options_.lineNumbers || options_.debugSymbols) {
        m.debug.lines = true;
        for (const auto& f : files_) m.debug.files.push_back(f->written);
    }
    if (options_.debugSymbols) {
        m.debug.symbols = true;
        addDebugSymbols(m, newIndex);
    }
}

// Every label, procedure and data name with a segment, in the order the module
// first names them. Equates, segments, groups and externals have no place here.
void Assembler::addDebugSymbols(ObjectModule& m, const std::vector<int>& newIndex) const {
    for (const Symbol& s : symbols_.all()) {
        if (s.definedPass != pass_ || s.segment < 0 || size_t(s.segment) >= newIndex.size())
            continue;
        if (s.kind != SymKind::Label && s.kind != SymKind::Variable) continue;
        if (s.name == "@@") continue; // anonymous labels have no name to show
        DebugSymbol d;
        d.name = symbols_.external(s.name);
        d.segment = newIndex[size_t(s.segment)];
        d.offset = uint32_t(s.value);
        d.count = uint16_t(std::clamp(s.lengthOf, 0, 0xFFFF));
        if (s.kind == SymKind::Label || s.type == kTypeNear || s.type == kTypeFar) {
            d.kind = s.type == kTypeFar ? omf::kSymFar : omf::kSymNear;
            d.count = 0; // code has no elements
        } else if (s.structType >= 0 && size_t(s.structType) < structs_.size()) {
            const StructState& st = structs_[size_t(s.structType)];
            d.kind = omf::kSymStruct;
            d.elementSize = uint16_t(st.bytes.size());
            d.structName = symbols_.external(st.symbol->name);
        } else if (s.type == 1 || s.type == 2 || s.type == 4 || s.type == 6 || s.type == 8 ||
                   s.type == 10) {
            d.kind = uint8_t(s.type);
            d.elementSize = uint16_t(s.type);
        } else {
            continue;
        }
        m.debug.symbolList.push_back(std::move(d));
    }
}

// ----- entry points

AsmResult assembleText(const std::string& fileName, const std::string& text,
                       const AsmOptions& options) {
    Assembler a(options);
    return a.run(fileName, text);
}

AsmResult assembleFile(const std::string& path, const AsmOptions& options) {
    std::string text;
    bool missing = false;
    std::string why = readSource(path, text, missing);
    if (!why.empty()) {
        AsmResult r;
        r.fatal = true;
        r.errors = 1;
        std::string message = "Cannot open source file: " + path;
        if (!missing) message += " (" + why + ")";
        r.messages.push_back({Severity::Fatal, "", 0, message});
        return r;
    }
    return assembleText(path, text, options);
}

} // namespace quill::asm86
