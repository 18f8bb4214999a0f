#pragma once
// The public labels of the linker's map file beside the program, as addresses in
// the loaded program.

#include "command_parser.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quill::debug {

class MapLabels {
public:
    // Reads PROGRAM.MAP (any case) beside `program`; `imageSegment` is where the
    // program's image starts. Without a map there are no labels.
    void load(const std::filesystem::path& program, uint16_t imageSegment);
    void clear() { byName_.clear(), byAddress_.clear(); }

    bool find(const std::string& upperName, Address& at) const;
    // The label at exactly this address, if any.
    std::optional<std::string> at(Address a) const;

private:
    std::map<std::string, Address> byName_;
    std::map<uint32_t, std::string> byAddress_;
};

} // namespace quill::debug
