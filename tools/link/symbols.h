// Public names across modules: which definition each external name of each
// module refers to, with duplicate definitions reported as errors.
#pragma once

#include "messages.h"
#include "object_model.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace quill::link {

struct SymbolRef {
    int module = -1; // -1: not defined anywhere
    int index = -1;  // public of that module
    bool defined() const { return module >= 0; }
};

class SymbolTable {
public:
    explicit SymbolTable(bool caseSensitive) : caseSensitive_(caseSensitive) {}

    // Enters the publics of modules[m]; a second global definition is an error.
    void addModule(const std::vector<ObjectModule>& modules, int m, Messages& messages);

    SymbolRef findGlobal(const std::string& name) const;
    // What external number e of module m refers to.
    SymbolRef resolveExtern(const std::vector<ObjectModule>& modules, int m, int e) const;

    // The form under which names are compared.
    std::string key(const std::string& name) const;

private:
    std::string localKey(int module, const std::string& name) const;

    bool caseSensitive_;
    std::unordered_map<std::string, SymbolRef> global_;
    std::unordered_map<std::string, SymbolRef> local_;
};

// Adds library members that define still-undefined names until none is left
// to add. `modules` grows; the library modules are moved from `library`.
void addLibraryMembers(std::vector<ObjectModule>& modules, std::vector<ObjectModule>& library,
                       SymbolTable& table, Messages& messages);

// Allocates the communal variables nobody defined in a module of their own,
// appended to `modules` (near ones in DGROUP), and enters its publics.
void allocateCommunals(std::vector<ObjectModule>& modules, SymbolTable& table, Messages& messages);

// Per module and external: the definition it refers to.
std::vector<std::vector<SymbolRef>> resolveExterns(const std::vector<ObjectModule>& modules,
                                                   const SymbolTable& table);

} // namespace quill::link
