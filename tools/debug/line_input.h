#pragma once
// Where command lines come from: on a terminal, an editing line with history; else
// the same input stream the program reads its keys from, echoed, so that a piped
// script leaves a readable transcript and a program's input lines stay in order.

#include "machine.h"

#include <string>

namespace quill::debug {

class LineInput {
public:
    explicit LineInput(quill::dosrun::Machine& machine);
    ~LineInput();
    LineInput(const LineInput&) = delete;
    LineInput& operator=(const LineInput&) = delete;

    bool interactive() const { return interactive_; }
    // False at the end of input.
    bool read(const std::string& prompt, std::string& line);

    // Keys one at a time, not echoed (for E): between beginKeys() and endKeys(), key()
    // gives each byte, or -1 at the end of input. Lines then end with newline().
    void beginKeys();
    int key();
    void endKeys();
    const char* newline() const { return interactive_ ? "\r\n" : "\n"; }

private:
    quill::dosrun::Machine& machine_;
    bool interactive_;
};

} // namespace quill::debug
