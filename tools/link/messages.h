// The linker's messages: warnings and errors are printed as they arise and
// counted; a fatal problem ends the link through FatalError.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

namespace quill::link {

class FatalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Messages {
public:
    explicit Messages(std::ostream& out) : out_(out) {}

    void warning(const std::string& text);
    void error(const std::string& text);
    [[noreturn]] void fatal(const std::string& text);

    int errorCount() const { return errors_; }
    int warningCount() const { return warnings_; }

private:
    std::ostream& out_;
    int errors_ = 0;
    int warnings_ = 0;
};

// Exit codes of the program.
constexpr int kExitSuccess = 0;
constexpr int kExitErrors = 1;
constexpr int kExitFatal = 2;

} // namespace quill::link
