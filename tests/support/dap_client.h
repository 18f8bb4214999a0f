// A small Debug Adapter Protocol client for tests: starts an adapter process with
// pipes for its standard streams, sends requests and waits (with time-outs) for the
// responses and events that come back.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quill::test {

class DapClient {
public:
    using json = nlohmann::json;
    static constexpr std::chrono::milliseconds kWait{10000};

    // Starts `argv` (argv[0] a path) in `workDir`.
    DapClient(const std::vector<std::string>& argv, const std::filesystem::path& workDir);
    ~DapClient();
    DapClient(const DapClient&) = delete;
    DapClient& operator=(const DapClient&) = delete;

    // Sends a request; returns its seq.
    int send(const std::string& command, const json& arguments = json::object());
    // Sends bytes as they are (for broken frames).
    void sendRaw(const std::string& bytes);
    void closeInput();

    // The response to request `seq`; nothing after the time-out.
    std::optional<json> response(int seq, std::chrono::milliseconds wait = kWait);
    // send() and response() together; a missing response is an empty object.
    json request(const std::string& command, const json& arguments = json::object(),
                 std::chrono::milliseconds wait = kWait);
    // The next event named `name` not yet taken (earlier ones of other names stay).
    std::optional<json> event(const std::string& name, std::chrono::milliseconds wait = kWait);
    // The next request the adapter sent the client (runInTerminal), taken.
    std::optional<json> reverseRequest(const std::string& command,
                                       std::chrono::milliseconds wait = kWait);
    // Answers one of those.
    void answer(const json& request, bool success, const json& body = json::object());
    // Every event of that name that came so far, taken.
    std::vector<json> takeEvents(const std::string& name);
    // All the text of the output events of `category` that came so far (not taken).
    std::string output(const std::string& category);
    // Waits until the output of `category` holds `text`.
    bool waitForOutput(const std::string& category, const std::string& text,
                       std::chrono::milliseconds wait = kWait);

    // Waits for the process to end; its exit code, or 1000 + signal, or -1 after the
    // time-out.
    int wait(std::chrono::milliseconds wait = kWait);
    int pid() const { return pid_; }
    // Reads what is there; false when the adapter closed its output.
    bool pump(std::chrono::milliseconds wait);

private:
    bool parse();

    int pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    int seq_ = 1;
    std::string buffer_;
    std::deque<json> messages_; // not yet taken
    std::vector<json> outputs_;
    bool closed_ = false;
    int exitCode_ = -2;
};

} // namespace quill::test
