#pragma once
// Gathering a tool's output into the block the IDE gets. What fits is kept as the tool
// wrote it; when the tool wrote more, the text is cut at a line end and closed with a line
// that says so and how many bytes were dropped, still within the block, so the student
// never loses the end of the output without notice.

#include "relay/relay_protocol.h"

#include <cstddef>
#include <string>

namespace quill::relay {

class OutputCollector {
public:
    // Bytes as they come from the pipe.
    void Add(const unsigned char* bytes, std::size_t size);
    std::size_t TotalSize() const { return total_; }
    // The block: the text (with the cut-off line when needed), a NUL, then zeros.
    Block Finish() const;

    // The line that closes a cut text; when an error marker was among the dropped bytes it
    // carries the marker too, so that a build still stops on it.
    static std::string CutOffLine(std::size_t dropped, bool errorsDropped);

private:
    std::string kept_;         // at most kMaxTextSize bytes
    std::string scan_;         // the last bytes past the kept ones, to find a split marker
    std::size_t total_ = 0;    // bytes written by the tool
    bool errorBeyond_ = false; // a marker that does not lie wholly in kept_
};

} // namespace quill::relay
