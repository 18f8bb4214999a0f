#pragma once
// A terminal of the client's for the program (DAP's runInTerminal): the adapter asks
// the client to start `debug --dap-terminal NAME` there; that helper connects to the
// adapter's socket NAME (abstract, so no file is left), hands over its terminal (the
// descriptor itself) and waits until the adapter is done with it.

#include <string>

namespace quill::dap {

class TerminalHandoff {
public:
    TerminalHandoff() = default;
    ~TerminalHandoff();
    TerminalHandoff(const TerminalHandoff&) = delete;
    TerminalHandoff& operator=(const TerminalHandoff&) = delete;

    // Starts listening; the name to give the helper, empty on failure.
    std::string listen();
    // Waits up to `timeoutMs` for the helper; its terminal's descriptor, or -1.
    int accept(int timeoutMs);

    // The helper's side: hands its standard input (the terminal) over, then waits until
    // the adapter closes the connection. Returns the helper's exit code.
    static int serve(const std::string& name);

private:
    int listener_ = -1, connection_ = -1, terminal_ = -1;
};

} // namespace quill::dap
