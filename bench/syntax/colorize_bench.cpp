// Colouring throughput: a generated 10 MB source coloured whole into a counting control,
// and a typical 300-line file coloured whole many times. Prints medians in MB/s.

#include "syntax/colorizer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Holds the text and counts the format applications, as cheaply as a control can.
class CountingControl : public ITextControl {
public:
    // Keeps a reference, not a copy, so the text must outlive the control.
    explicit CountingControl(const std::string& text) : m_text(text) {}
    std::int32_t GetTextLength() const override { return static_cast<std::int32_t>(m_text.size()); }
    // A negative end means the end of the text. The count is held to capacity - 1 to leave room
    // for the NUL, so a caller with a 4096-byte buffer gets at most 4095 bytes per call and learns
    // the number from the result. The start must not lie past the end, and the capacity must be at
    // least 1.
    std::int32_t GetTextRange(std::int32_t start, std::int32_t end, char* buffer,
                              std::int32_t capacity) const override {
        const std::int32_t size = GetTextLength();
        const std::int32_t last = end < 0 ? size : std::min(end, size);
        const std::int32_t count = std::min(last - start, capacity - 1);
        std::memcpy(buffer, m_text.data() + start, static_cast<std::size_t>(count));
        buffer[count] = '\0';
        return count;
    }
    // The format itself is ignored, so the measured time is nearly all the colorizer's own.
    void ApplyCharFormat(std::int32_t start, std::int32_t end, const CHARFORMAT&) override {
        ++applications;
        covered += end - start;
    }
    long long applications = 0;
    long long covered = 0;

private:
    const std::string& m_text;
};

// Every line ends in a lone CR, which the caret-line split in main searches for. The mix covers
// comments, strings, numbers, both letter cases and bytes outside ASCII. Lines are drawn at
// random, so the text need not make a sensible program.
const char* const kLines[] = {
    "; ---------------------------------------------------------------\r",
    "; \xE6\x98\xBE\xE7\xA4\xBA\xE5\xAD\x97\xE7\xAC\xA6\xE4\xB8\xB2 print a string\r",
    "data    segment\r",
    "msg     db      'Hello, world!', 0dh, 0ah, '$'\r",
    "count   dw      100\r",
    "buffer  db      80, ?, 80 dup (?)\r",
    "data    ends\r",
    "code    segment\r",
    "        assume  cs:code, ds:data\r",
    "start:  mov     ax, data\r",
    "        mov     ds, ax\r",
    "        lea     dx, msg         ; the message\r",
    "        mov     ah, 9\r",
    "        int     21h\r",
    "next:   mov     cx, [count]\r",
    "        xor     bx, bx\r",
    "again:  add     bx, cx\r",
    "        loop    again\r",
    "        cmp     bx, 5050\r",
    "        jne     next            ; try again\r",
    "        PUSH    AX\r",
    "        CALL    print_hex\r",
    "        POP     AX\r",
    "        mov     si, offset buffer+2\r",
    "        cld\r",
    "        rep     movsb\r",
    "print_hex proc near\r",
    "        shl     ax, 1\r",
    "        ret\r",
    "print_hex endp\r",
    "        mov     ax, 4c00h\r",
    "        int     21h\r",
    "code    ends\r",
    "        end     start\r",
};

// A fixed seed gives the same text on every run with the same library, which keeps results
// comparable.
std::string TypicalFile(int lines, unsigned seed) {
    std::mt19937 random(seed);
    // Both bounds are inclusive, hence the - 1.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kLines) - 1);
    std::string text;
    for (int k = 0; k < lines; ++k) text += kLines[pick(random)];
    return text;
}

double MedianMbPerSecond(const CAsmColorizer& colorizer, const std::string& text, int repeats,
                         int rounds, long long& applications) {
    std::vector<double> rates;
    for (int round = 0; round < rounds; ++round) {
        // A new control per round starts the counters at zero.
        CountingControl control(text);
        const auto begin = std::chrono::steady_clock::now();
        for (int r = 0; r < repeats; ++r) colorizer.ColorRange(0, -1, control);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        rates.push_back(static_cast<double>(text.size()) * repeats / 1e6 / took.count());
        // The count for one pass over the text; each round overwrites it, so the caller sees the
        // last round's.
        applications = control.applications / repeats;
    }
    std::sort(rates.begin(), rates.end());
    return rates[rates.size() / 2];
}

} // namespace

int main() {
    const CAsmColorizer colorizer;

    // Grows in blocks of 1000 lines, each with its own seed so that the blocks differ, until it
    // holds at least 10,000,000 bytes. The last block may carry it somewhat past that.
    std::string large = TypicalFile(1, 1);
    for (unsigned seed = 2; large.size() < 10u * 1000 * 1000; ++seed)
        large += TypicalFile(1000, seed);
    long long applications = 0;
    const double largeRate = MedianMbPerSecond(colorizer, large, 1, 9, applications);
    std::printf("whole text, %.1f MB generated source: median %.0f MB/s (%lld formats)\n",
                large.size() / 1e6, largeRate, applications);

    const std::string typical = TypicalFile(300, 7);
    // One pass over so small a file is too short to time well, so each round makes 1000 and the
    // rate counts the bytes of all of them.
    const double typicalRate = MedianMbPerSecond(colorizer, typical, 1000, 9, applications);
    std::printf("whole text, 300-line file (%zu bytes) x 1000: median %.0f MB/s (%lld formats)\n",
                typical.size(), typicalRate, applications);

    // Caret-line ranges: every line of the 300-line file with its CR, as after each edit.
    std::vector<std::pair<std::int32_t, std::int32_t>> lines;
    // Ranges are half-open and touch: if the first line is "code    ends" with its CR, it is 0 to
    // 13 and the next begins at 13. Text without a final CR would still get a last range, and as
    // every range has at least one byte, the loop ends.
    for (std::size_t begin = 0; begin < typical.size();) {
        const std::size_t cr = typical.find('\r', begin);
        const std::size_t end = cr == std::string::npos ? typical.size() : cr + 1;
        lines.emplace_back(static_cast<std::int32_t>(begin), static_cast<std::int32_t>(end));
        begin = end;
    }
    std::vector<double> perLine;
    for (int round = 0; round < 9; ++round) {
        CountingControl control(typical);
        const auto begin = std::chrono::steady_clock::now();
        // Goes through all the lines in order, 100 times, so a round makes 30,000 short calls and
        // any fixed cost per call shows here, unlike in the whole-text figures.
        for (int r = 0; r < 100; ++r)
            for (const auto& [first, end] : lines) colorizer.ColorRange(first, end, control);
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - begin;
        // The mean within a round: 3 ms over 30,000 calls is 100 ns per line. The median is then
        // taken over the nine rounds.
        perLine.push_back(took.count() / (100.0 * static_cast<double>(lines.size())));
    }
    std::sort(perLine.begin(), perLine.end());
    std::printf("caret line, %zu lines x 100: median %.0f ns per line\n", lines.size(),
                perLine[perLine.size() / 2]);
    return 0;
}
