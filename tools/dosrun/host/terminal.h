#pragma once
// The host side of the console: standard input and output, raw keyboard mode when
// input is a terminal, and the guarantee that the terminal is put back as it was on
// every way out (normal end, Ctrl+C, a fatal signal).

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace quill::dosrun {

class Terminal {
public:
    // `typedInput`: the input is a console's keys even when it is no terminal (a
    // debugger that types them itself), so the programs see keys, not a file.
    Terminal(int inputFd, int outputFd, bool typedInput = false);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool inputIsTerminal() const { return inputTty_; }
    bool outputIsTerminal() const { return outputTty_; }

    // Switches a terminal input to raw mode (keys one by one, no echo); Ctrl+C still
    // raises SIGINT, which only sets interruptRequested(). SIGTERM and SIGHUP set it
    // too and record themselves in terminationSignal(): the runner then ends.
    void enterRawMode();
    void restore();
    // Keys typed ahead stay in the terminal across the two switches above (a debugger
    // going back to its prompt); by default they are dropped, so that keys meant for a
    // program that ended never reach whatever reads the terminal next.
    void keepTypedAhead(bool keep) { keepTypedAhead_ = keep; }

    void write(std::string_view text);
    void flush();
    // With a sink, what would go to the output descriptor goes to it instead.
    void setOutputSink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }
    // The program's standard error: the host's, or the error sink when one is set.
    void writeError(std::string_view text);
    void setErrorSink(std::function<void(std::string_view)> sink) { errorSink_ = std::move(sink); }

    // Reads one byte of input: the byte, -1 when `timeoutMs` passed (a negative
    // timeout waits), -2 at the end of input.
    int readByte(int timeoutMs);

    // Sleeps for `span`, cut short by SIGINT, SIGTERM or SIGHUP; returns the time slept.
    std::chrono::microseconds sleepFor(std::chrono::microseconds span);

    static std::atomic<bool>& interruptRequested();
    // Sets interruptRequested() as Ctrl+C does and wakes a wait in sleepFor().
    static void requestInterrupt();
    static std::atomic<int>& terminationSignal(); // 0 while none came
    // Readable once one of those signals came, so a caller's own poll() wakes even when
    // the signal arrived just before it started waiting; drainWake() empties it.
    static int wakeFd();
    static void drainWake();

    // The output terminal's size in rows and columns (25 by 80 when it is no
    // terminal or does not say).
    struct Size {
        int rows = 25, columns = 80;
    };
    Size size() const;
    // True once after the terminal's window changed size (SIGWINCH).
    bool takeResize();

private:
    int in_, out_;
    bool inputTty_ = false, outputTty_ = false;
    bool atEnd_ = false;
    bool keepTypedAhead_ = false;
    std::string buffer_;
    std::function<void(std::string_view)> sink_, errorSink_;
};

} // namespace quill::dosrun
