#include "help/core/help_message.h"

namespace help {

const std::vector<MessageTopicEntry>& ExplainedMessages() {
    static const std::vector<MessageTopicEntry> entries = {
        {"Undefined symbol", "MSG-UNDEFINED-SYMBOL"},
        {"Illegal instruction", "MSG-ILLEGAL-INSTRUCTION"},
        {"Operand types do not match", "MSG-OPERAND-TYPES"},
        {"Symbol already defined", "MSG-SYMBOL-DEFINED"},
        {"Relative jump out of range", "MSG-JUMP-RANGE"},
        {"Missing END directive", "MSG-MISSING-END"},
        {"Segment not closed", "MSG-SEGMENT-NOT-CLOSED"},
        {"Extra characters on line", "MSG-EXTRA-CHARACTERS"},
        {"Value out of range", "MSG-VALUE-RANGE"},
        {"No stack", "MSG-NO-STACK"},
        {"No program entry point", "MSG-NO-ENTRY"},
    };
    return entries;
}

std::string MessageTopic(std::string_view line) {
    for (const MessageTopicEntry& entry : ExplainedMessages())
        if (line.find(entry.phrase) != std::string_view::npos) return entry.key;
    return {};
}

} // namespace help
