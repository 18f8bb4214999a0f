#include "dap_client.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quill::test {

using Clock = std::chrono::steady_clock;

DapClient::DapClient(const std::vector<std::string>& argv, const std::filesystem::path& workDir) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    // A test that fails early must not die of a write to an adapter that ended.
    std::signal(SIGPIPE, SIG_IGN);
}

DapClient::~DapClient() {
    closeInput();
    if (fromChild_ >= 0) close(fromChild_);
    if (pid_ > 0 && wait(std::chrono::milliseconds(3000)) == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void DapClient::sendRaw(const std::string& bytes) {
    size_t done = 0;
    while (toChild_ >= 0 && done < bytes.size()) {
        ssize_t n = ::write(toChild_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

int DapClient::send(const std::string& command, const json& arguments) {
    int seq = seq_++;
    json m = {{"seq", seq}, {"type", "request"}, {"command", command}, {"arguments", arguments}};
    std::string body = m.dump();
    sendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return seq;
}

void DapClient::closeInput() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
}

bool DapClient::parse() {
    size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t at = buffer_.find("Content-Length:");
    if (at == std::string::npos || at > end) return false;
    size_t length = std::stoul(buffer_.substr(at + 15, end - at - 15));
    if (buffer_.size() < end + 4 + length) return false;
    json m = json::parse(buffer_.substr(end + 4, length), nullptr, false);
    buffer_.erase(0, end + 4 + length);
    if (m.value("type", "") == "event" && m.value("event", "") == "output") outputs_.push_back(m);
    messages_.push_back(m);
    return true;
}

bool DapClient::pump(std::chrono::milliseconds wait) {
    if (closed_) return false;
    struct pollfd p {
        fromChild_, POLLIN, 0
    };
    if (poll(&p, 1, int(wait.count())) <= 0) return true;
    char chunk[65536];
    ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
    if (n <= 0) {
        closed_ = n == 0 || errno != EINTR;
        return !closed_;
    }
    buffer_.append(chunk, size_t(n));
    while (parse()) {
    }
    return true;
}

std::optional<DapClient::json> DapClient::response(int seq, std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    for (;;) {
        for (auto it = messages_.begin(); it != messages_.end(); ++it)
            if (it->value("type", "") == "response" && it->value("request_seq", -1) == seq) {
                json m = *it;
                messages_.erase(it);
                return m;
            }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0 || !pump(std::min(left, std::chrono::milliseconds(50)))) {
            if (left.count() <= 0 || closed_) return std::nullopt;
        }
    }
}

DapClient::json DapClient::request(const std::string& command, const json& arguments,
                                   std::chrono::milliseconds wait) {
    auto r = response(send(command, arguments), wait);
    return r ? *r : json::object();
}

std::optional<DapClient::json> DapClient::event(const std::string& name,
                                                std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    for (;;) {
        for (auto it = messages_.begin(); it != messages_.end(); ++it)
            if (it->value("type", "") == "event" && it->value("event", "") == name) {
                json m = *it;
                messages_.erase(it);
                return m;
            }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        if (!pump(std::min(left, std::chrono::milliseconds(50))) && closed_) {
            // What is buffered was parsed already: nothing more will come.
            bool found = false;
            for (const json& m : messages_)
                found = found || (m.value("type", "") == "event" && m.value("event", "") == name);
            if (!found) return std::nullopt;
        }
    }
}

std::optional<DapClient::json> DapClient::reverseRequest(const std::string& command,
                                                         std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    for (;;) {
        for (auto it = messages_.begin(); it != messages_.end(); ++it)
            if (it->value("type", "") == "request" && it->value("command", "") == command) {
                json m = *it;
                messages_.erase(it);
                return m;
            }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        if (!pump(std::min(left, std::chrono::milliseconds(50))) && closed_) return std::nullopt;
    }
}

void DapClient::answer(const json& request, bool success, const json& body) {
    json m = {{"seq", seq_++},
              {"type", "response"},
              {"request_seq", request.value("seq", 0)},
              {"success", success},
              {"command", request.value("command", "")},
              {"body", body}};
    std::string text = m.dump();
    sendRaw("Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text);
}

std::vector<DapClient::json> DapClient::takeEvents(const std::string& name) {
    pump(std::chrono::milliseconds(0));
    std::vector<json> out;
    for (auto it = messages_.begin(); it != messages_.end();) {
        if (it->value("type", "") == "event" && it->value("event", "") == name) {
            out.push_back(*it);
            it = messages_.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

std::string DapClient::output(const std::string& category) {
    pump(std::chrono::milliseconds(0));
    std::string text;
    for (const json& m : outputs_)
        if (m["body"].value("category", "console") == category)
            text += m["body"].value("output", "");
    return text;
}

bool DapClient::waitForOutput(const std::string& category, const std::string& text,
                              std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    while (output(category).find(text) == std::string::npos) {
        if (Clock::now() >= until || closed_) return false;
        pump(std::chrono::milliseconds(50));
    }
    return true;
}

int DapClient::wait(std::chrono::milliseconds wait) {
    if (exitCode_ != -2) return exitCode_;
    if (pid_ <= 0) return -1;
    const auto until = Clock::now() + wait;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            return exitCode_;
        }
        if (Clock::now() >= until) return -1;
        pump(std::chrono::milliseconds(20));
    }
}

} // namespace quill::test
