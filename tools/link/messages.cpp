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
    ++warnings_;
    out_ << "Warning: " << printable(text) << '\n';
}

void Messages::error(const std::string& text) {
    ++errors_;
    out_ << "Error: " << printable(text) << '\n';
}

void Messages::fatal(const std::string& text) {
    out_ << "Fatal: " << printable(text) << '\n';
    throw FatalError(text);
}

} // namespace quill::link
