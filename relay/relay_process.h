#pragma once
// Starting the relay's child process: the program search, the DOS-program check and
// the start itself, without a shell.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quill::relay {

// A name with a '/' is taken as it is; a bare name is looked up in the working
// directory first, then in the folders of PATH. Nothing when no executable file is found.
std::optional<std::string> FindProgram(const std::string& name);
// The same search for any regular file, executable or not when `executable` is false.
std::optional<std::string> FindFile(const std::string& name, bool executable);
// The folders of PATH only, for the desktop's helper programs: a file that happens to lie
// in the working directory is never taken for one of them.
std::optional<std::string> FindOnPath(const std::string& name);

// A DOS program: a ".com" file (any case), or a file that starts with an "MZ"/"ZM" header.
bool IsDosProgram(const std::string& path);

// In run mode a DOS program is handed to the runner beside the relay
// (`<prefix>dosrun --cpu 386 <program> <arguments...>`); other programs start as they are.
std::vector<std::string> RunModeArguments(std::vector<std::string> words,
                                          const std::string& prefix);

struct StartOptions {
    bool defaultInterrupts = false; // the child gets SIGINT/SIGQUIT back to their defaults
};

// Starts argv[0] (after FindProgram) with argv, the relay's environment, working
// directory and standard descriptors. Returns the child's id, or nothing on failure.
std::optional<pid_t> StartProcess(const std::vector<std::string>& argv,
                                  const StartOptions& options = {});

// Waits without a time limit for the child to end.
void WaitForProcess(pid_t pid);

} // namespace quill::relay
