// Reads object files (and libraries, which are a sequence of object modules)
// record by record. Every record is checked before it is used: its length,
// checksum, every index, and that fixups lie inside the data they patch. A bad
// file raises BadObject with the reason and the 1-based record number.
#pragma once

#include "object_model.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill::link {

class BadObject : public std::runtime_error {
public:
    BadObject(const std::string& reason, int record)
        : std::runtime_error(reason), record_(record) {}
    int record() const { return record_; }

private:
    int record_;
};

// One module from bytes that hold exactly one object module.
ObjectModule readObjectModule(const std::vector<uint8_t>& bytes, const std::string& fileName);

// Every module of a file: a library gives all its members, an object file one.
std::vector<ObjectModule> readObjectFile(const std::vector<uint8_t>& bytes,
                                         const std::string& fileName);

} // namespace quill::link
