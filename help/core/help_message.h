#pragma once
// Which help page explains an assembler or linker message: a line of the output bar is
// matched against the messages that have a page. Plain C++.

#include <string>
#include <string_view>
#include <vector>

namespace help {

struct MessageTopicEntry {
    const char* phrase; // as the tool writes it, without what follows (a name, a number)
    const char* key;    // the page's key
};

// The messages explained, the commonest first.
const std::vector<MessageTopicEntry>& ExplainedMessages();

// The key of the page for the message on `line`, or empty when it has none.
std::string MessageTopic(std::string_view line);

} // namespace help
