#include "instruction_table.h"

#include "name_index.h"

#include <unordered_map>

namespace quill::asm86 {
namespace {

// What the encoder matches: a far pointer or a pair of words in memory is a doubleword
// memory operand to it.
Form encoderForm(const Form& f) {
    Form e = f;
    for (int i = 0; i < e.opCount; ++i)
        if (e.ops[i] == Opd::M16COLON16 || e.ops[i] == Opd::M16AND16) e.ops[i] = Opd::M32;
    return e;
}

class Table {
public:
    // Built once; kept out of the way of the code that runs for every line.
    [[gnu::cold]] Table() {
        std::unordered_map<std::string, Mnemonic> byName;
        for (const Form& f : x86::instructionSet()) {
            if (f.has(x86::DecodeOnly) || f.has(x86::Undocumented) || f.has(x86::Jump) ||
                f.has(x86::Prefix))
                continue;
            Mnemonic& mn = byName[f.mnemonic];
            mn.name = f.mnemonic;
            mn.forms.push_back(encoderForm(f));
            for (int i = 0; i < f.opCount; ++i)
                if (f.ops[i] == Opd::RM8 || f.ops[i] == Opd::MOFFS8) mn.hasByteForm = true;
        }
        for (auto& [name, m] : byName) {
            index_.insert(name, int(list_.size()));
            list_.push_back(std::move(m));
        }
    }

    // Returns a pointer into list_. It stays good as long as the Table lives, since list_ no
    // longer changes once the constructor is done. A negative index means the name is not in the
    // table.
    const Mnemonic* find(std::string_view name) const {
        int i = index_.find(name);
        return i < 0 ? nullptr : &list_[size_t(i)];
    }
    const std::vector<Mnemonic>& list() const { return list_; }

private:
    // Entries stand in the iteration order of the hash map, not in the order of the rows, so
    // callers must not read a meaning into positions. Within an entry the forms do keep their
    // order.
    std::vector<Mnemonic> list_;
    NameIndex index_;
};

// The static is built by the first caller, and the language guarantees that this happens once even
// when threads race for it. Pointers and references handed out below stay valid until the
// program's statics are destroyed.
const Table& table() {
    static const Table t;
    return t;
}

} // namespace

const Mnemonic* findMnemonic(std::string_view upperName) {
    return table().find(upperName);
}

// The reference is to the shared table itself, so the pointers findMnemonic returns are addresses
// of elements of this vector.
const std::vector<Mnemonic>& allMnemonics() {
    return table().list();
}

// The source directive that selects a CPU level. I8086 has no case of its own and takes the
// default, as would any value outside the enum.
const char* cpuDirective(Cpu cpu) {
    switch (cpu) {
    case Cpu::I186:
        return ".186";
    case Cpu::I286:
        return ".286";
    case Cpu::I386:
        return ".386";
    case Cpu::I486:
        return ".486";
    default:
        return ".8086";
    }
}

} // namespace quill::asm86
