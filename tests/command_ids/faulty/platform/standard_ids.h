#pragma once
// One fault of each kind for the ID check to report.

namespace afx_ids {
constexpr unsigned ID_FILE_NEW = 57600;
} // namespace afx_ids
