#include "debugger/core/json.h"

#include <cmath>

namespace dbg {

namespace {
const Json& Null() {
    static const Json null;
    return null;
}
} // namespace

const Json& At(const Json& value, std::string_view key) {
    const Json* member = Find(value, key);
    return member ? *member : Null();
}

const Json& At(const Json& value, std::size_t index) {
    return value.is_array() && index < value.size() ? value[index] : Null();
}

const Json* Find(const Json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

std::string AsString(const Json& value, std::string_view fallback) {
    return value.is_string() ? value.get_ref<const std::string&>() : std::string(fallback);
}

long long AsInt(const Json& value, long long fallback) {
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_float()) {
        // A float out of range would make the conversion undefined.
        const double number = value.get<double>();
        constexpr double kLimit = 9.2e18;
        return std::isfinite(number) && std::fabs(number) < kLimit ? static_cast<long long>(number)
                                                                   : fallback;
    }
    return fallback;
}

bool AsBool(const Json& value, bool fallback) {
    return value.is_boolean() ? value.get<bool>() : fallback;
}

const Json& AsArray(const Json& value) {
    static const Json empty = Json::array();
    return value.is_array() ? value : empty;
}

std::optional<Json> ParseJson(std::string_view text) {
    // Copying or writing a value recurses, so a value nested without end is refused here.
    constexpr int kMaxDepth = 200;
    bool tooDeep = false;
    const Json::parser_callback_t depthCheck = [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth >= kMaxDepth) tooDeep = true; // the outermost value is at depth 0
        return !tooDeep;
    };
    Json value = Json::parse(text, depthCheck, false);
    if (tooDeep || value.is_discarded()) return std::nullopt;
    return value;
}

std::string DumpJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace dbg
