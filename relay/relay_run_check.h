#pragma once
// Before a run: is there a program to run, and is it older than its source? A student who
// presses Run before building, or after a link that failed, is told so in the console
// instead of seeing it close at once or an old program run without a word.

#include <string>

namespace quill::relay {

struct ProgramCheck {
    enum class State {
        Missing, // no such program: it has to be built first
        Stale,   // there is one, older than the source beside it
        Ready,
    };
    State state = State::Missing;
    std::string program; // the file to run (its name in the folder's own case)
    std::string source;  // the source beside it, when there is one
};

// `name` is the program the run names, relative to the working directory unless it holds
// a '/'. DOS names are case-blind: HELLO.EXE also finds hello.exe. The source is the file
// of the same base name with the extension ".asm", in any case, in the program's folder.
// A bare name that is no file here but a program on PATH is Ready as it stands.
ProgramCheck CheckProgram(const std::string& name);

// What the console shows for a missing or a stale program, and for one that exists but
// could not be started; each ends with a line break.
std::string MissingProgramText(const std::string& name);
std::string StaleProgramText(const std::string& program, const std::string& source);
std::string StartFailedText(const std::string& program);

} // namespace quill::relay
