#include "debugger/core/dap_framing.h"

#include <cctype>
#include <charconv>

namespace dbg {

namespace {
constexpr std::size_t kMaxHeader = 4096;
constexpr std::size_t kMaxBody = 64u << 20;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}
} // namespace

std::string FrameMessage(std::string_view body) {
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out.append(body);
    return out;
}

std::vector<std::string> DapDecoder::Feed(std::string_view bytes) {
    std::vector<std::string> bodies;
    if (m_broken) return bodies;
    m_buffer.append(bytes);
    std::size_t at = 0;
    for (;;) {
        if (!m_bodyLength) {
            const std::size_t end = m_buffer.find("\r\n\r\n", at);
            if (end == std::string::npos) {
                if (m_buffer.size() - at > kMaxHeader) m_broken = true;
                break;
            }
            std::optional<std::size_t> length;
            std::string_view header(m_buffer.data() + at, end - at);
            while (!header.empty()) {
                const std::size_t lineEnd = header.find("\r\n");
                const std::string_view line = header.substr(0, lineEnd);
                header = lineEnd == std::string_view::npos ? std::string_view()
                                                           : header.substr(lineEnd + 2);
                const std::size_t colon = line.find(':');
                if (colon == std::string_view::npos) continue;
                if (!SameIgnoringCase(Trim(line.substr(0, colon)), "Content-Length")) continue;
                const std::string_view value = Trim(line.substr(colon + 1));
                std::size_t n = 0;
                const auto [ptr, ec] =
                    std::from_chars(value.data(), value.data() + value.size(), n);
                if (ec == std::errc() && ptr == value.data() + value.size() && n <= kMaxBody)
                    length = n;
            }
            if (!length) {
                m_broken = true;
                break;
            }
            m_bodyLength = length;
            at = end + 4;
        }
        if (m_buffer.size() - at < *m_bodyLength) break;
        bodies.emplace_back(m_buffer, at, *m_bodyLength);
        at += *m_bodyLength;
        m_bodyLength.reset();
    }
    m_buffer.erase(0, at);
    return bodies;
}

} // namespace dbg
