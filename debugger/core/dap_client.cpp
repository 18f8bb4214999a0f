#include "debugger/core/dap_client.h"

namespace dbg {

int DapClient::Send(std::string_view command, Json arguments, ResponseHandler handler) {
    const int seq = ++m_seq;
    Json request = {{"seq", seq}, {"type", "request"}, {"command", command}};
    if (!arguments.is_null()) request["arguments"] = std::move(arguments);
    m_pending[seq] = {std::string(command), std::move(handler)};
    if (m_writer) m_writer(FrameMessage(DumpJson(request)));
    return seq;
}

void DapClient::Receive(std::string_view bytes) {
    for (const std::string& body : m_decoder.Feed(bytes)) {
        const std::optional<Json> message = ParseJson(body);
        if (message && message->is_object()) Dispatch(*message);
    }
}

void DapClient::Dispatch(const Json& message) {
    const std::string type = AsString(At(message, "type"));
    if (type == "event") {
        if (m_onEvent) m_onEvent(AsString(At(message, "event")), At(message, "body"));
        return;
    }
    if (type == "request") {
        // A request of the adapter's own (such as a terminal to run in): refused, the
        // program's console is the adapter's.
        Json answer = {{"seq", ++m_seq},
                       {"type", "response"},
                       {"request_seq", AsInt(At(message, "seq"))},
                       {"command", AsString(At(message, "command"))},
                       {"success", false},
                       {"message", "not supported"}};
        if (m_writer) m_writer(FrameMessage(DumpJson(answer)));
        return;
    }
    if (type != "response") return;
    const auto it = m_pending.find(static_cast<int>(AsInt(At(message, "request_seq"), -1)));
    if (it == m_pending.end()) return;
    Waiting waiting = std::move(it->second);
    m_pending.erase(it);
    DapResponse response;
    response.success = AsBool(At(message, "success"));
    response.command = AsString(At(message, "command"), waiting.command);
    response.message = AsString(At(message, "message"));
    if (const Json* error = Find(At(message, "body"), "error"); error && response.message.empty())
        response.message = AsString(At(*error, "format"));
    response.body = At(message, "body");
    if (waiting.handler) waiting.handler(response);
}

void DapClient::FailAll(const std::string& message) {
    std::map<int, Waiting> pending;
    pending.swap(m_pending);
    for (auto& [seq, waiting] : pending) {
        DapResponse response;
        response.command = waiting.command;
        response.message = message;
        if (waiting.handler) waiting.handler(response);
    }
}

} // namespace dbg
