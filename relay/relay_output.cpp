#include "relay/relay_output.h"

#include <algorithm>

namespace quill::relay {

namespace {
constexpr std::string_view kErrorMarker = "**Error**";
} // namespace

void OutputCollector::Add(const unsigned char* bytes, std::size_t size) {
    const std::string_view chunk(reinterpret_cast<const char*>(bytes), size);
    const std::size_t taken = std::min(kMaxTextSize - kept_.size(), size);
    kept_.append(chunk.substr(0, taken));
    total_ += size;
    if (taken == size) return;
    // What does not fit is only searched for the error marker, together with the last
    // bytes before it, so that a marker split between reads or across the end is found.
    if (scan_.empty()) scan_ = kept_.substr(kept_.size() - (kErrorMarker.size() - 1));
    scan_.append(chunk.substr(taken));
    if (scan_.find(kErrorMarker) != std::string::npos) errorBeyond_ = true;
    scan_.erase(0, scan_.size() - (kErrorMarker.size() - 1));
}

std::string OutputCollector::CutOffLine(std::size_t dropped, bool errorsDropped) {
    std::string line = "*** 输出太长，后面的 " + std::to_string(dropped) + " 字节已被截去";
    if (errorsDropped) line += "，其中还有 " + std::string(kErrorMarker) + " 错误信息";
    return line + " ***\n";
}

Block OutputCollector::Finish() const {
    if (total_ <= kMaxTextSize) return MakeBlock(kept_.data(), kept_.size());
    // Room for the closing line with the largest count it can carry and a line break
    // before it; what it leaves of the text is cut after the last whole line, or, for one
    // endless line, before a character that continues in the cut part.
    const std::size_t room = kMaxTextSize - CutOffLine(total_, true).size() - 1;
    std::size_t keep = room;
    const std::size_t lineEnd = kept_.rfind('\n', room - 1);
    if (lineEnd != std::string::npos && lineEnd >= room / 2)
        keep = lineEnd + 1;
    else
        while (keep > 0 && (static_cast<unsigned char>(kept_[keep]) & 0xC0) == 0x80) --keep;
    std::string text = kept_.substr(0, keep);
    if (!text.empty() && text.back() != '\n') text += '\n';
    const std::size_t dropped = total_ - keep;
    // A marker that the cut reaches into is dropped too.
    const std::size_t overlap = kErrorMarker.size() - 1;
    const bool errorsDropped =
        errorBeyond_ ||
        kept_.find(kErrorMarker, keep >= overlap ? keep - overlap : 0) != std::string::npos;
    text += CutOffLine(dropped, errorsDropped);
    return MakeBlock(text.data(), text.size());
}

} // namespace quill::relay
