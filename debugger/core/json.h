#pragma once
// The adapter's messages are nlohmann JSON. What comes from the adapter may be anything, so
// it is read through the getters below: a missing member, an index past the end or a value
// of another type gives the fallback, never an exception into the event loop.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace dbg {

// Members stay in the order they were set, so the messages read as they were written.
using Json = nlohmann::ordered_json;

// The member or element, or null.
const Json& At(const Json& value, std::string_view key);
const Json& At(const Json& value, std::size_t index);
// A path of members and elements: At(frame, "source", "path").
template <typename Step, typename Next, typename... Steps>
const Json& At(const Json& value, Step step, Next next, Steps... steps) {
    return At(At(value, step), next, steps...);
}
// The member, or nothing when it is missing.
const Json* Find(const Json& value, std::string_view key);

std::string AsString(const Json& value, std::string_view fallback = {});
long long AsInt(const Json& value, long long fallback = 0);
bool AsBool(const Json& value, bool fallback = false);
// The array, or an empty one.
const Json& AsArray(const Json& value);

// Nothing when the text is not one whole JSON value.
std::optional<Json> ParseJson(std::string_view text);
// Compact; a string that is not UTF-8 has the bad bytes replaced.
std::string DumpJson(const Json& value);

} // namespace dbg
