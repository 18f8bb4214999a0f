#pragma once
// The client side of the debug adapter protocol: numbers each request, keeps the ones
// waiting for their response with what to do when it comes, and hands events on. The
// bytes go out through a writer and come in through Receive, so the same client serves
// a child process, a pipe in a test or anything else.

#include "debugger/core/dap_framing.h"
#include "debugger/core/json.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace dbg {

struct DapResponse {
    bool success = false;
    std::string command;
    std::string message; // why it failed
    Json body;
};

class DapClient {
public:
    using Writer = std::function<void(const std::string& bytes)>;
    using ResponseHandler = std::function<void(const DapResponse&)>;
    using EventHandler = std::function<void(const std::string& event, const Json& body)>;

    explicit DapClient(Writer writer) : m_writer(std::move(writer)) {}

    void SetEventHandler(EventHandler handler) { m_onEvent = std::move(handler); }

    // Sends a request; its handler runs once, with the response or with a failure when
    // the adapter goes away first. Returns the request's sequence number.
    int Send(std::string_view command, Json arguments = Json::object(),
             ResponseHandler handler = {});
    // Bytes from the adapter, in pieces of any size.
    void Receive(std::string_view bytes);
    // The adapter has gone: every request still waiting fails with `message`.
    void FailAll(const std::string& message);

    std::size_t Pending() const { return m_pending.size(); }
    bool Broken() const { return m_decoder.Broken(); }
    int LastSeq() const { return m_seq; }

private:
    void Dispatch(const Json& message);

    Writer m_writer;
    EventHandler m_onEvent;
    DapDecoder m_decoder;
    int m_seq = 0;
    struct Waiting {
        std::string command;
        ResponseHandler handler;
    };
    std::map<int, Waiting> m_pending;
};

} // namespace dbg
