#pragma once
// The debug adapter's wire format: each message is a header of "Name: value" lines ended
// by an empty line, of which "Content-Length" counts the bytes of the JSON body that
// follows. The decoder takes the bytes as they come, in pieces of any size.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbg {

std::string FrameMessage(std::string_view body);

class DapDecoder {
public:
    // Adds bytes; the whole bodies they complete are returned in order.
    std::vector<std::string> Feed(std::string_view bytes);
    // A header without a usable Content-Length was seen: the stream cannot be followed.
    bool Broken() const { return m_broken; }
    std::size_t Buffered() const { return m_buffer.size(); }

private:
    std::string m_buffer;
    std::optional<std::size_t> m_bodyLength; // the header has been read
    bool m_broken = false;
};

} // namespace dbg
