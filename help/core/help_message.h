#pragma once
// Which help page explains an assembler or linker message: a line of the output bar is
// matched against the messages that have a page. Plain C++.

#include <string>
#include <string_view>
#include <vector>

namespace help {

struct MessageTopicEntry {
    // As the tool writes it, without what follows (a name, a number); a '*' stands for such
    // a variable part inside the message.
    const char* phrase;
    const char* key; // the page's key
};

// The messages explained, the commonest first; several messages may share a page.
const std::vector<MessageTopicEntry>& ExplainedMessages();

// Whether `line` holds the message `phrase`: its fixed parts, in order.
bool MatchesPhrase(std::string_view line, std::string_view phrase);

// The key of the page for the message on `line`, or empty when it has none. When several
// phrases match, the one with the most fixed text wins ("Constant expected in IF" over
// "Constant expected").
std::string MessageTopic(std::string_view line);

} // namespace help
