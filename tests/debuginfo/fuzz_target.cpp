// libFuzzer entry point over debug-info files: any input is read or refused with
// a message; a table that is read answers its questions, and writing it gives a
// text that reads back to the same table.
#include "debug_info.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<quill::DebugInfo> info = quill::DebugInfo::parse(text, "f.dbg", error);
    if (!info) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const quill::SourceLine& l : info->lines()) {
        if (l.file < 1 || size_t(l.file) > info->files().size()) std::abort();
        if (!info->lineAt(l.segment, l.offset) && !info->segments().empty() &&
            info->segmentAt(l.segment, l.offset))
            std::abort(); // a line inside a segment has code there
        if (!info->firstLineAtOrAfter(l.file, l.line)) std::abort();
    }
    for (const quill::DebugSymbol& s : info->symbols())
        if (!info->findSymbol(s.name) || !info->symbolAt(s.segment, s.offset)) std::abort();
    std::string written = info->toText();
    std::optional<quill::DebugInfo> again = quill::DebugInfo::parse(written, "w.dbg", error);
    if (!again || again->toText() != written) {
        std::fprintf(stderr, "written table reads back differently: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
