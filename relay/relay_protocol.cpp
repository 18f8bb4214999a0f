/*
 * Turns the relay's one argument into a mode and a command, and packs text and headers for the
 * channel. The mode from ChooseMode selects the same tool and switches in ComposeCommand and
 * CommandArguments, so a change to one must be made in the other. EncodeHeader and DecodeHeader
 * likewise share four fixed offsets. IsAcceptableHeader must pass before cbData is used as a
 * length.
 */
#include "relay/relay_protocol.h"

#include <algorithm>
#include <cstring>

namespace quill::relay {

namespace {
// `part` is lower case.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    // Folds ASCII letters only, whatever the locale, so the bytes of Chinese file names stay as
    // they are.
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == b; }) != text.end();
}
} // namespace

// A match counts anywhere in the text: "a.exe.asm" gives Run. An empty argument is not a refusal;
// it matches neither extension and gives Link.
Mode ChooseMode(const char* argument) {
    if (argument == nullptr) return Mode::Refusal;
    const std::string_view text(argument);
    // DOS names are not case-sensitive, and course files are often in capitals.
    if (ContainsIgnoringCase(text, ".exe")) return Mode::Run;
    if (ContainsIgnoringCase(text, ".asm")) return Mode::Assemble;
    return Mode::Link;
}

// "/opt/q/relay" gives "/opt/q/", and a bare "relay" gives "", so the tool's name can be appended
// directly.
std::string CommandPrefix(std::string_view argv0) {
    const auto slash = argv0.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(argv0.substr(0, slash + 1));
}

std::string ComposeCommand(Mode mode, std::string_view argv0, std::string_view argument) {
    switch (mode) {
    case Mode::Assemble:
        return CommandPrefix(argv0) + "tasm.exe " + std::string(argument);
    case Mode::Link:
        return CommandPrefix(argv0) + "tlink.exe /x " + std::string(argument);
    case Mode::Run:
    case Mode::Refusal:
        break;
    }
    return std::string(argument);
}

// "  a.asm\t/zi " gives "a.asm" and "/zi"; blank text gives no words.
std::vector<std::string> SplitAtBlanks(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(" \t", at);
        // Only blanks were left, so trailing ones add no empty word.
        if (at == std::string_view::npos) break;
        const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
        words.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

std::vector<std::string> CommandArguments(Mode mode, std::string_view argv0,
                                          std::string_view argument) {
    std::vector<std::string> words;
    switch (mode) {
    case Mode::Assemble:
        words.push_back(CommandPrefix(argv0) + "tasm.exe");
        break;
    case Mode::Link:
        words.push_back(CommandPrefix(argv0) + "tlink.exe");
        // No shell splits the command later, so the switch has to be an element of its own.
        words.emplace_back("/x");
        break;
    case Mode::Run:
    case Mode::Refusal:
        break;
    }
    for (std::string& word : SplitAtBlanks(argument)) words.push_back(std::move(word));
    return words;
}

Block MakeBlock(const void* text, std::size_t size) {
    // The block starts zeroed and at most 4095 bytes are copied, so the text is followed by at
    // least one NUL, even when it was cut.
    Block block{};
    const std::size_t kept = std::min(size, kMaxTextSize);
    // An empty text may come with a null pointer, which memcpy must not get even for zero bytes.
    if (kept > 0) std::memcpy(block.data(), text, kept);
    return block;
}

namespace {

// Shifting fixes the byte order whatever the host's: 4096 (0x1000) is written as 00 10 00 00.
void PutWord(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Starts at the highest byte, so 00 10 00 00 reads back as 0x1000.
std::uint32_t GetWord(const unsigned char* in) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

} // namespace

std::array<unsigned char, kHeaderSize> EncodeHeader(const MessageHeader& header) {
    std::array<unsigned char, kHeaderSize> bytes{};
    PutWord(bytes.data(), header.message);
    PutWord(bytes.data() + 4, header.wParam);
    PutWord(bytes.data() + 8, header.dwData);
    PutWord(bytes.data() + 12, header.cbData);
    return bytes;
}

MessageHeader DecodeHeader(const unsigned char* bytes) {
    MessageHeader header;
    header.message = GetWord(bytes);
    header.wParam = GetWord(bytes + 4);
    header.dwData = GetWord(bytes + 8);
    header.cbData = GetWord(bytes + 12);
    return header;
}

bool IsAcceptableHeader(const MessageHeader& header) {
    // The limit keeps the payload inside the receiver's one-block buffer: 4096 passes, 4097 does
    // not, and 0 is a valid empty message. wParam and dwData are not judged here.
    return header.message == kCopyDataMessage && header.cbData <= kBlockSize;
}

} // namespace quill::relay
