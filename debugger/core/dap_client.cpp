#include "debugger/core/dap_client.h"

namespace dbg {

int DapClient::Send(std::string_view command, Json arguments, ResponseHandler handler) {
    const int seq = ++m_seq;
    Json request = Json::Object();
    request.Set("seq", seq).Set("type", "request").Set("command", command);
    if (!arguments.IsNull()) request.Set("arguments", std::move(arguments));
    m_pending[seq] = {std::string(command), std::move(handler)};
    if (m_writer) m_writer(FrameMessage(request.Dump()));
    return seq;
}

void DapClient::Receive(std::string_view bytes) {
    for (const std::string& body : m_decoder.Feed(bytes)) {
        const std::optional<Json> message = Json::Parse(body);
        if (message && message->IsObject()) Dispatch(*message);
    }
}

void DapClient::Dispatch(const Json& message) {
    const std::string& type = message["type"].String();
    if (type == "event") {
        if (m_onEvent) m_onEvent(message["event"].String(), message["body"]);
        return;
    }
    if (type == "request") {
        // A request of the adapter's own (such as a terminal to run in): refused, the
        // program's console is the adapter's.
        Json answer = Json::Object();
        answer.Set("seq", ++m_seq)
            .Set("type", "response")
            .Set("request_seq", message["seq"].Int())
            .Set("command", message["command"].String())
            .Set("success", false)
            .Set("message", "not supported");
        if (m_writer) m_writer(FrameMessage(answer.Dump()));
        return;
    }
    if (type != "response") return;
    const auto it = m_pending.find(static_cast<int>(message["request_seq"].Int(-1)));
    if (it == m_pending.end()) return;
    Waiting waiting = std::move(it->second);
    m_pending.erase(it);
    DapResponse response;
    response.success = message["success"].Bool();
    response.command = message["command"].StringOr(waiting.command);
    response.message = message["message"].String();
    if (const Json* error = message["body"].Find("error"); error && response.message.empty())
        response.message = (*error)["format"].String();
    response.body = message["body"];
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
