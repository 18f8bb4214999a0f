#include "debugger/core/debug_session.h"

#include <algorithm>

namespace dbg {

DebugSession::DebugSession(DapClient& client, ISessionListener& listener)
    : m_client(client), m_listener(listener) {
    m_client.SetEventHandler(
        [this](const std::string& event, const Json& body) { OnEvent(event, body); });
}

void DebugSession::SetState(SessionState state) {
    if (m_state == state) return;
    m_state = state;
    m_listener.OnStateChanged(state);
}

void DebugSession::Start(const LaunchConfig& config,
                         const std::map<std::string, std::vector<int>>& breakpoints) {
    m_config = config;
    m_breakpoints = breakpoints;
    m_configured = false;
    m_exited = false;
    m_goodbyeSent = false;
    m_runToPath.clear();
    m_stop = {};
    SetState(SessionState::Starting);
    Json init = {
        {"clientID", "quill"},  {"clientName", "Quill"},        {"adapterID", "quill-dos"},
        {"locale", "zh-CN"},    {"linesStartAt1", true},        {"columnsStartAt1", true},
        {"pathFormat", "path"}, {"supportsVariableType", true}, {"supportsMemoryReferences", true}};
    m_client.Send("initialize", std::move(init), [this](const DapResponse& response) {
        if (m_state != SessionState::Starting) return;
        if (!response.success) {
            m_listener.OnStartFailed(response.message);
            Goodbye();
            return;
        }
        m_capabilities = response.body;
        Json args = Json::array();
        for (const std::string& word : m_config.args) args.push_back(word);
        Json launch = {{"program", m_config.program},   {"args", std::move(args)},
                       {"cwd", m_config.cwd},           {"cpu", m_config.cpu},
                       {"codepage", m_config.codepage}, {"stopOnEntry", m_config.stopOnEntry},
                       {"console", "internalConsole"}};
        m_client.Send("launch", std::move(launch), [this](const DapResponse& answer) {
            if (answer.success) return;
            m_listener.OnStartFailed(answer.message);
            Goodbye();
        });
    });
}

void DebugSession::SendBreakpoints(const std::string& path, const std::vector<int>& lines) {
    Json source = {{"path", path}};
    Json list = Json::array();
    for (const int line : lines) list.push_back(Json{{"line", line}});
    Json args = {{"source", std::move(source)}, {"breakpoints", std::move(list)}};
    // Answers for a run to a line are not the user's breakpoints and are not shown.
    const bool runTo = !m_runToPath.empty() && path == m_runToPath;
    m_client.Send("setBreakpoints", std::move(args),
                  [this, path, lines, runTo](const DapResponse& response) {
                      if (runTo || !response.success) return;
                      std::vector<BreakpointAnswer> answers;
                      const Json& given = At(response.body, "breakpoints");
                      for (std::size_t i = 0; i < lines.size(); ++i) {
                          BreakpointAnswer answer;
                          answer.requestedLine = lines[i];
                          answer.verified = AsBool(At(given, i, "verified"));
                          answer.line = static_cast<int>(AsInt(At(given, i, "line"), 0));
                          answers.push_back(answer);
                      }
                      m_listener.OnBreakpointsAnswered(path, answers);
                  });
}

void DebugSession::SetBreakpoints(const std::string& path, const std::vector<int>& lines) {
    m_breakpoints[path] = lines;
    if (m_configured && m_state != SessionState::Ending && m_state != SessionState::Idle)
        SendBreakpoints(path, lines);
}

void DebugSession::OnEvent(const std::string& event, const Json& body) {
    if (event == "initialized") {
        for (const auto& [path, lines] : m_breakpoints) SendBreakpoints(path, lines);
        m_configured = true;
        m_client.Send("configurationDone", Json::object(), [this](const DapResponse&) {
            if (m_state == SessionState::Starting) SetState(SessionState::Running);
        });
        return;
    }
    if (event == "stopped") {
        if (m_state == SessionState::Ending || m_state == SessionState::Idle) return;
        StopInfo stop;
        stop.reason = AsString(At(body, "reason"));
        stop.description = AsString(At(body, "description"));
        stop.text = AsString(At(body, "text"));
        stop.threadId = static_cast<int>(AsInt(At(body, "threadId"), m_threadId));
        m_threadId = stop.threadId;
        RestoreAfterRunTo();
        Json args = {{"threadId", stop.threadId}, {"startFrame", 0}, {"levels", 20}};
        m_client.Send("stackTrace", std::move(args), [this, stop](const DapResponse& response) {
            if (m_state == SessionState::Ending || m_state == SessionState::Idle) return;
            StopInfo full = stop;
            for (const Json& frame : AsArray(At(response.body, "stackFrames"))) {
                StackFrame f;
                f.id = static_cast<int>(AsInt(At(frame, "id")));
                f.name = AsString(At(frame, "name"));
                f.path = AsString(At(frame, "source", "path"));
                f.line = static_cast<int>(AsInt(At(frame, "line")));
                full.frames.push_back(f);
            }
            m_stop = full;
            SetState(SessionState::Stopped);
            m_listener.OnStopped(m_stop);
        });
        return;
    }
    if (event == "invalidated") {
        if (m_state == SessionState::Stopped) m_listener.OnInvalidated();
        return;
    }
    if (event == "continued") {
        if (m_state == SessionState::Stopped) SetState(SessionState::Running);
        return;
    }
    if (event == "output") {
        m_listener.OnOutput(AsString(At(body, "category"), "console"),
                            AsString(At(body, "output")));
        return;
    }
    if (event == "exited") {
        m_exited = true;
        m_exitCode = static_cast<int>(AsInt(At(body, "exitCode")));
        m_listener.OnExited(m_exitCode);
        return;
    }
    if (event == "terminated") {
        Goodbye();
        return;
    }
}

void DebugSession::RestoreAfterRunTo() {
    if (m_runToPath.empty()) return;
    const std::string path = m_runToPath;
    m_runToPath.clear();
    SendBreakpoints(path, m_breakpoints[path]);
}

void DebugSession::Resume(const char* command) {
    if (m_state != SessionState::Stopped) return;
    SetState(SessionState::Running);
    m_client.Send(command, Json{{"threadId", m_threadId}});
}

void DebugSession::Continue() {
    Resume("continue");
}
void DebugSession::Next() {
    Resume("next");
}
void DebugSession::StepIn() {
    Resume("stepIn");
}
void DebugSession::StepOut() {
    Resume("stepOut");
}

void DebugSession::Pause() {
    if (m_state != SessionState::Running) return;
    m_client.Send("pause", Json{{"threadId", m_threadId}});
}

void DebugSession::Restart() {
    if (m_state != SessionState::Running && m_state != SessionState::Stopped) return;
    RestoreAfterRunTo();
    m_exited = false;
    SetState(SessionState::Running);
    m_client.Send("restart", Json::object());
}

void DebugSession::RunToLine(const std::string& path, int line) {
    if (m_state != SessionState::Stopped) return;
    std::vector<int> lines = m_breakpoints[path];
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    m_runToPath = path;
    SendBreakpoints(path, lines);
    Resume("continue");
}

void DebugSession::Stop() {
    if (m_state == SessionState::Idle || m_state == SessionState::Ending) return;
    if (m_state == SessionState::Starting && !m_configured) {
        Goodbye();
        return;
    }
    SetState(SessionState::Ending);
    m_client.Send("terminate", Json::object(), [this](const DapResponse&) { Goodbye(); });
}

void DebugSession::Goodbye() {
    if (m_goodbyeSent) return;
    m_goodbyeSent = true;
    SetState(SessionState::Ending);
    m_client.Send("disconnect", Json{{"terminateDebuggee", true}},
                  [this](const DapResponse&) { m_listener.OnCloseAdapter(); });
}

void DebugSession::AdapterGone() {
    m_client.FailAll("调试器已退出");
    m_configured = false;
    m_runToPath.clear();
    SetState(SessionState::Idle);
}

} // namespace dbg
