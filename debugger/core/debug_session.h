#pragma once
// One debugging session over a DapClient: the start-up handshake (initialize, launch,
// breakpoints, configurationDone), the stepping commands, run to a line, the stop with
// its place in the source, the program's end and the orderly goodbye. What the user sees
// is the listener's business; the session only keeps the state and talks to the adapter.

#include "debugger/core/dap_client.h"

#include <map>
#include <string>
#include <vector>

namespace dbg {

enum class SessionState {
    Idle,     // no adapter
    Starting, // handshake under way
    Running,  // the program runs
    Stopped,  // at a breakpoint, after a step, on an error
    Ending,   // the goodbye is under way
};

struct LaunchConfig {
    std::string program;           // the .exe
    std::vector<std::string> args; // the program's command line, word by word
    std::string cwd;
    std::string cpu = "386";
    std::string codepage = "437";
    bool stopOnEntry = false;
};

struct StackFrame {
    int id = 0;
    std::string name;
    std::string path; // empty: no source known
    int line = 0;     // from 1; 0: none
};

struct StopInfo {
    std::string reason; // breakpoint, step, exception, pause, entry …
    std::string description;
    std::string text;
    int threadId = 1;
    std::vector<StackFrame> frames; // the innermost first
};

// What a breakpoint request came back as: the line asked for and where it really stops.
struct BreakpointAnswer {
    int requestedLine = 0;
    int line = 0; // 0: the adapter gave none
    bool verified = false;
};

class ISessionListener {
public:
    virtual ~ISessionListener() = default;
    virtual void OnStateChanged(SessionState state) = 0;
    virtual void OnStopped(const StopInfo& stop) = 0;
    // category "stdout" or "console"
    virtual void OnOutput(const std::string& category, const std::string& text) = 0;
    virtual void OnExited(int exitCode) = 0;
    virtual void OnBreakpointsAnswered(const std::string& path,
                                       const std::vector<BreakpointAnswer>& answers) = 0;
    // A request of the handshake failed (the launch above all): the session ends.
    virtual void OnStartFailed(const std::string& message) = 0;
    // The session wants the adapter gone (after its goodbye, or at once when it broke).
    virtual void OnCloseAdapter() = 0;
    // What the panes show has changed without a stop (a console command, say).
    virtual void OnInvalidated() {}
};

class DebugSession {
public:
    DebugSession(DapClient& client, ISessionListener& listener);

    // Starts the handshake; `breakpoints` are per source file, lines from 1.
    void Start(const LaunchConfig& config,
               const std::map<std::string, std::vector<int>>& breakpoints);
    SessionState State() const { return m_state; }
    bool Active() const { return m_state != SessionState::Idle; }
    bool IsStopped() const { return m_state == SessionState::Stopped; }
    // The last stop (valid while stopped).
    const StopInfo& LastStop() const { return m_stop; }
    int TopFrameId() const { return m_stop.frames.empty() ? 0 : m_stop.frames.front().id; }

    void Continue();
    void Next();
    void StepIn();
    void StepOut();
    void Pause();
    void Restart();
    // Runs to `line` of `path`: a breakpoint there for this run only.
    void RunToLine(const std::string& path, int line);
    // Asks the program and the adapter to end; OnCloseAdapter follows.
    void Stop();
    void SetBreakpoints(const std::string& path, const std::vector<int>& lines);
    // The adapter's process has ended (or could not start): the session is over.
    void AdapterGone();

    const Json& Capabilities() const { return m_capabilities; }
    int ExitCode() const { return m_exitCode; }
    bool Exited() const { return m_exited; }

private:
    void OnEvent(const std::string& event, const Json& body);
    void SetState(SessionState state);
    void SendBreakpoints(const std::string& path, const std::vector<int>& lines);
    void Resume(const char* command);
    void Goodbye();
    void RestoreAfterRunTo();

    DapClient& m_client;
    ISessionListener& m_listener;
    SessionState m_state = SessionState::Idle;
    LaunchConfig m_config;
    std::map<std::string, std::vector<int>> m_breakpoints;
    Json m_capabilities;
    StopInfo m_stop;
    int m_threadId = 1;
    bool m_configured = false;
    bool m_exited = false;
    int m_exitCode = 0;
    bool m_goodbyeSent = false;
    std::string m_runToPath; // a run to a line is under way there
};

} // namespace dbg
