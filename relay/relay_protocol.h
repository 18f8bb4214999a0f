#pragma once
// The contract between the IDE and the tool relay: how the relay reads its one
// argument, how it composes the tool's command line, the text block it hands back,
// and how that block travels over the local channel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill::relay {

// The message that carries the block, and its fixed parameters.
inline constexpr std::uint32_t kCopyDataMessage = 0x004A;
inline constexpr std::uint32_t kOutputWParam = 1000;
inline constexpr std::uint32_t kOutputDwData = 1;
inline constexpr std::size_t kBlockSize = 4096;
inline constexpr std::size_t kMaxTextSize = kBlockSize - 1; // room for the terminating NUL
inline constexpr std::string_view kWindowClassName = "QUILLWIN";
// The environment variable by which an IDE names its own endpoint to the relays it starts,
// so that their output goes back to that window; a relay without it (one started by hand)
// looks for an IDE among the endpoints of the user's folder.
inline constexpr const char* kEndpointVariable = "QUILL_RELAY_ENDPOINT";

enum class Mode {
    Refusal,  // no argument at all
    Run,      // the argument names a program: run it, then pause
    Assemble, // "tasm.exe " + argument
    Link,     // "tlink.exe /x " + argument
};

// `argument` is null when the relay got none. The searches ignore case (HELLO.ASM, a.Exe)
// and ".exe" is tested before ".asm".
Mode ChooseMode(const char* argument);

// The relay's own program path up to and including its last '/', or "" without one.
std::string CommandPrefix(std::string_view argv0);

// The command line the relay starts: the argument itself in run mode, otherwise the
// tool's name behind the prefix, then the argument. Nothing is quoted.
std::string ComposeCommand(Mode mode, std::string_view argv0, std::string_view argument);

// The same command line as the argument vector the child is started with, never through a
// shell: the text is split at blanks and tabs, and nothing is quoted. The tool's own path
// (the prefix and the tool's name) stays whole, so a folder with blanks still works.
std::vector<std::string> CommandArguments(Mode mode, std::string_view argv0,
                                          std::string_view argument);

// Splits at runs of blanks and tabs; quotes have no meaning.
std::vector<std::string> SplitAtBlanks(std::string_view text);

// The 4096-byte block: at most 4095 bytes of text, then zeros.
using Block = std::array<unsigned char, kBlockSize>;
Block MakeBlock(const void* text, std::size_t size);

// On the channel one message is a header of four little-endian 32-bit words, then
// cbData bytes; the receiver answers with one acknowledgement byte once it has taken
// its copy.
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr unsigned char kAckByte = 0x06;

struct MessageHeader {
    std::uint32_t message = kCopyDataMessage;
    std::uint32_t wParam = kOutputWParam;
    std::uint32_t dwData = kOutputDwData;
    std::uint32_t cbData = kBlockSize;
};

std::array<unsigned char, kHeaderSize> EncodeHeader(const MessageHeader& header);
MessageHeader DecodeHeader(const unsigned char* bytes); // kHeaderSize bytes

// A header the receiver accepts: the copy-data message with a payload of at most one block.
bool IsAcceptableHeader(const MessageHeader& header);

} // namespace quill::relay
