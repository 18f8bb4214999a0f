#include "channel.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace quill::dap {

namespace {

constexpr size_t kMaxHeader = 8192;

size_t findNoCase(const std::string& line, const char* lowerName) {
    std::string lower = line;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower.find(lowerName);
}

} // namespace

bool Channel::fill() {
    char chunk[65536];
    for (;;) {
        // A signal may come just before a read would block: look at the check at
        // every wake-up, and now and then in any case.
        if (interrupted_) {
            struct pollfd p[2] = {{in_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            int ready = ::poll(p, wakeFd_ >= 0 ? 2 : 1, 200);
            if (wakeFd_ >= 0 && (p[1].revents & POLLIN)) {
                char drain[64];
                while (::read(wakeFd_, drain, sizeof drain) > 0) {
                }
            }
            if (interrupted_()) return false;
            if (ready <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        }
        ssize_t n = ::read(in_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, size_t(n));
            return true;
        }
        if (n < 0 && errno == EINTR) {
            if (interrupted_ && interrupted_()) return false;
            continue;
        }
        return false;
    }
}

Channel::Read Channel::read(nlohmann::json& message, std::string& error) {
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
        if (buffer_.size() > kMaxHeader) {
            error = "header block without an end";
            buffer_.clear();
            return Read::Bad;
        }
        if (!fill()) return Read::End;
    }
    std::string header = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    long long length = -1;
    size_t at = 0;
    while (at <= header.size()) {
        size_t next = header.find("\r\n", at);
        if (next == std::string::npos) next = header.size();
        std::string line = header.substr(at, next - at);
        // Bytes left of a broken frame may stand before the header: it is found after them.
        size_t name = findNoCase(line, "content-length:");
        if (name != std::string::npos) {
            const char* digits = line.c_str() + name + 15;
            char* stop = nullptr;
            errno = 0;
            length = std::strtoll(digits, &stop, 10);
            while (stop && (*stop == ' ' || *stop == '\t')) ++stop;
            if (errno || !stop || *stop || length < 0) length = -2;
        }
        at = next + 2;
    }
    if (length < 0) {
        error = length == -1 ? "frame without Content-Length" : "bad Content-Length";
        return Read::Bad;
    }
    if (size_t(length) > kMaxFrame) {
        // Skip the body, so that the frames after it are read as frames.
        size_t left = size_t(length);
        while (left > 0) {
            if (buffer_.empty() && !fill()) return Read::End;
            size_t n = std::min(left, buffer_.size());
            buffer_.erase(0, n);
            left -= n;
        }
        error = "frame of " + std::to_string(length) + " bytes is larger than 16 MB";
        return Read::Bad;
    }
    while (buffer_.size() < size_t(length))
        if (!fill()) return Read::End;
    std::string body = buffer_.substr(0, size_t(length));
    buffer_.erase(0, size_t(length));
    message = nlohmann::json::parse(body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        error = "the frame is no JSON object";
        return Read::Bad;
    }
    return Read::Message;
}

void Channel::send(const nlohmann::json& message) {
    std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::lock_guard<std::mutex> lock(writing_);
    size_t done = 0;
    while (done < frame.size()) {
        ssize_t n = ::write(out_, frame.data() + done, frame.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return; // the client went away
        }
        done += size_t(n);
    }
}

} // namespace quill::dap
