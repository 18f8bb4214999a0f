#pragma once
// The Debug Adapter Protocol's framing: a "Content-Length: n" header block, a blank
// line, then n bytes of JSON. Reads on one descriptor, writes on another; writing is
// safe from several threads.

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <string>

namespace quill::dap {

class Channel {
public:
    // Frames above this size are refused (their bytes are skipped).
    static constexpr size_t kMaxFrame = 16u << 20;

    Channel(int inputFd, int outputFd) : in_(inputFd), out_(outputFd) {}

    enum class Read {
        Message, // `message` holds the frame's JSON
        Bad,     // a frame that is no JSON, too large or without a length: `error` says
        End,     // the input ended (also in the middle of a frame)
    };
    Read read(nlohmann::json& message, std::string& error);
    // Asked when a signal interrupts a read: true ends the input.
    // `wakeFd` turns readable when a signal came.
    void setInterruptCheck(std::function<bool()> check, int wakeFd = -1) {
        interrupted_ = std::move(check);
        wakeFd_ = wakeFd;
    }
    void send(const nlohmann::json& message);

private:
    bool fill();

    int in_, out_;
    std::string buffer_;
    std::mutex writing_;
    std::function<bool()> interrupted_;
    int wakeFd_ = -1;
};

} // namespace quill::dap
