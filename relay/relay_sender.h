#pragma once
// The relay's side of the channel: hand one block to a running IDE and wait until
// the IDE has taken its copy.

#include <chrono>
#include <sys/types.h>
#include <vector>

#include "relay/relay_protocol.h"

namespace quill::relay {

enum class SendResult {
    Delivered, // the IDE acknowledged the block
    NoWindow,  // no live IDE endpoint of this user
    NotTaken,  // an IDE was reached but closed the connection without acknowledging, or
               // none acknowledged within the time limit
};

// How long an IDE has to take a block (and to read it) before the relay goes on to the
// next endpoint: a hung IDE never holds the relay.
inline constexpr std::chrono::milliseconds kAckLimit{5000};

// The relay's ancestors, nearest first (parent, grandparent, ...), as far as they can be read.
std::vector<pid_t> AncestorProcesses();

// Sends the block to the endpoint the environment names (kEndpointVariable) when that one
// is live; otherwise to the IDE among the ancestors when one has an endpoint, otherwise to
// the first live endpoint. Endpoints whose IDE is gone are removed on the way; one that
// neither reads nor acknowledges within `ackLimit` is left for the next.
SendResult SendBlock(const Block& block, std::chrono::milliseconds ackLimit = kAckLimit);

} // namespace quill::relay
