#include "relay/relay_output.h"

#include <algorithm>

namespace quill::relay {

namespace {
constexpr std::string_view kErrorMarker = "**Error**";
} // namespace

void OutputCollector::Add(const unsigned char* bytes, std::size_t size) {
    const std::string_view chunk(reinterpret_cast<const char*>(bytes), size);
    const std::size_t taken = std::min(kMaxTextSize - m_kept.size(), size);
    m_kept.append(chunk.substr(0, taken));
    m_total += size;
    if (taken == size) return;
    // What does not fit is only searched for the error marker, together with the last
    // bytes before it, so that a marker split between reads or across the end is found.
    if (m_scan.empty()) m_scan = m_kept.substr(m_kept.size() - (kErrorMarker.size() - 1));
    m_scan.append(chunk.substr(taken));
    if (m_scan.find(kErrorMarker) != std::string::npos) m_errorBeyond = true;
    m_scan.erase(0, m_scan.size() - (kErrorMarker.size() - 1));
}

std::string OutputCollector::CutOffLine(std::size_t dropped, bool errorsDropped) {
    std::string line = "*** 输出太长，后面的 " + std::to_string(dropped) + " 字节已被截去";
    if (errorsDropped) line += "，其中还有 " + std::string(kErrorMarker) + " 错误信息";
    return line + " ***\n";
}

Block OutputCollector::Finish() const {
    if (m_total <= kMaxTextSize) return MakeBlock(m_kept.data(), m_kept.size());
    // Room for the closing line with the largest count it can carry and a line break
    // before it; what it leaves of the text is cut after the last whole line, or, for one
    // endless line, before a character that continues in the cut part.
    const std::size_t room = kMaxTextSize - CutOffLine(m_total, true).size() - 1;
    std::size_t keep = room;
    const std::size_t lineEnd = m_kept.rfind('\n', room - 1);
    if (lineEnd != std::string::npos && lineEnd >= room / 2)
        keep = lineEnd + 1;
    else
        while (keep > 0 && (static_cast<unsigned char>(m_kept[keep]) & 0xC0) == 0x80) --keep;
    std::string text = m_kept.substr(0, keep);
    if (!text.empty() && text.back() != '\n') text += '\n';
    const std::size_t dropped = m_total - keep;
    // A marker that the cut reaches into is dropped too.
    const std::size_t overlap = kErrorMarker.size() - 1;
    const bool errorsDropped =
        m_errorBeyond ||
        m_kept.find(kErrorMarker, keep >= overlap ? keep - overlap : 0) != std::string::npos;
    text += CutOffLine(dropped, errorsDropped);
    return MakeBlock(text.data(), text.size());
}

} // namespace quill::relay
