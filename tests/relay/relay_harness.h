#pragma once
// Runs the real relay from a private folder beside stand-in tools (shell scripts),
// in a working folder of its own, while a receiving endpoint is served.

#include "receiver_loop.h"

#include <optional>
#include <string>
#include <vector>

struct RelayRun {
    int exitCode = -1;
    std::string out; // the relay's standard output
    std::string err; // the relay's standard error
    std::vector<ReceivedBlock> blocks;
    std::vector<ReceivedBlock> otherBlocks; // those of the other window (twoWindows)
};

class RelayHarness {
public:
    RelayHarness();
    ~RelayHarness();

    // The folder with the relay (a link to the built one) and the tools beside it.
    const std::string& toolFolder() const { return m_toolFolder; }
    // The relay's working folder, where the document would lie.
    const std::string& workFolder() const { return m_workFolder; }

    // Writes an executable shell script.
    void WriteScript(const std::string& path, const std::string& body) const;
    void WriteTool(const std::string& name, const std::string& body) const {
        WriteScript(m_toolFolder + "/" + name, body);
    }
    std::string ReadFile(const std::string& path) const;

    struct Options {
        bool withEndpoint = true;
        std::optional<std::string> argv0; // as the relay sees itself; default: its full path
        std::string shellPrefix;          // shell commands run before the relay starts
        std::string terminal;             // a terminal for all three standard streams
        // Two windows of this user are open, and the relay is started by the second one,
        // which names its endpoint in the relay's environment.
        bool twoWindows = false;
        // The relay's environment names this endpoint instead (a window that is gone).
        std::string namedEndpoint;
    };
    RelayRun Run(const std::vector<std::string>& arguments, const Options& options);
    RelayRun Run(const std::vector<std::string>& arguments) { return Run(arguments, Options{}); }

private:
    std::string m_root;
    std::string m_toolFolder;
    std::string m_workFolder;
};
