#include "messages.h"

namespace quill::link {

namespace {

// Names come from object files: keep each message on one printable line.
std::string printable(const std::string& text) {
    std::string s = text;
    for (char& ch : s)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    return s;
}

} // namespace

void Messages::warning(const std::string& text) {
    ++m_warnings;
    m_out << "Warning: " << printable(text) << '\n';
}

void Messages::error(const std::string& text) {
    ++m_errors;
    m_out << "Error: " << printable(text) << '\n';
}

void Messages::fatal(const std::string& text) {
    m_out << "Fatal: " << printable(text) << '\n';
    throw FatalError(text);
}

} // namespace quill::link
