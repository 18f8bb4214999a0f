#pragma once

namespace build_ids {
constexpr unsigned ID_BUILD_COMPILE = 32773;
constexpr unsigned ID_FILE_NEW = 57601;      // a name the standard IDs have
constexpr unsigned ID_BUILD_AGAIN = 32773;   // a number that has a name already
} // namespace build_ids
