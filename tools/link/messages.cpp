#include "messages.h"

namespace quill::link {

void Messages::warning(const std::string& text) {
    ++m_warnings;
    m_out << "Warning: " << text << '\n';
}

void Messages::error(const std::string& text) {
    ++m_errors;
    m_out << "Error: " << text << '\n';
}

void Messages::fatal(const std::string& text) {
    m_out << "Fatal: " << text << '\n';
    throw FatalError(text);
}

} // namespace quill::link
