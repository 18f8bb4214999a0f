// RECORD: bit fields packed into a byte, word or doubleword, declared from the
// most significant field down; MASK and WIDTH read them in expressions.
#include "assembler_impl.h"

namespace quill::asm86 {

void Assembler::dirRecord(const Token& name, std::vector<Token>& t, size_t p) {
    Symbol& rec = symbols_.table.get(name.text);
    if (rec.kind != SymKind::None && rec.kind != SymKind::Record && rec.definedPass == pass_) {
        error("Symbol already defined: " + rec.name);
        return;
    }
    if (rec.kind != SymKind::Record) {
        rec.index = int(symbols_.records.size());
        symbols_.records.emplace_back();
    }
    RecordState& state = symbols_.records[size_t(rec.index)];
    state.fields.clear();
    int total = 0;
    while (t[p].kind != Tok::End) {
        if (t[p].kind != Tok::Ident || !t[p + 1].is(':')) {
            error("Record field expected: name:width");
            return;
        }
        const Token& fieldName = t[p];
        p += 2;
        Value w = evaluate(t, p);
        if (w.bad) return;
        if (!w.isConst() || w.num < 1 || w.num > 32) {
            error("Record field width must be a constant from 1 to 32: " + nameOf(fieldName));
            return;
        }
        int64_t initial = 0;
        if (t[p].is('=')) {
            ++p;
            Value d = evaluate(t, p);
            if (d.bad) return;
            if (!d.isConst() && !d.unknown) {
                error("Constant expected for the field's default: " + nameOf(fieldName));
                return;
            }
            initial = d.num;
        }
        Symbol& f = symbols_.table.get(fieldName.text);
        if (f.definedPass == pass_ && f.kind != SymKind::None) {
            error("Symbol already defined: " + f.name);
            return;
        }
        f.kind = SymKind::RecordField;
        f.type = int(w.num);
        f.index = rec.index;
        f.definedPass = pass_;
        state.fields.push_back({&f, int(w.num), initial});
        total += int(w.num);
        if (t[p].is(','))
            ++p;
        else if (t[p].kind != Tok::End) {
            error("',' expected between record fields");
            return;
        }
    }
    if (state.fields.empty()) {
        error("RECORD needs at least one field");
        return;
    }
    int limit = cpu_ >= Cpu::I386 ? 32 : 16;
    if (total > limit) {
        error("Record too wide: " + std::to_string(total) + " bits (at most " +
              std::to_string(limit) + ")");
        return;
    }
    // the last field is at bit 0
    int shift = total;
    int64_t defaults = 0;
    for (auto& fd : state.fields) {
        shift -= fd.width;
        fd.symbol->value = shift;
        defaults |= (fd.initial & ((int64_t(1) << fd.width) - 1)) << shift;
    }
    rec.kind = SymKind::Record;
    rec.length = total;
    rec.type = total <= 8 ? 1 : total <= 16 ? 2 : 4;
    rec.value = defaults;
    rec.definedPass = pass_;
}

// name RECTYPE <f1, f2, ...> [, <...>] or count DUP (<...>): blank fields keep
// their defaults.
void Assembler::dirRecordData(Symbol& type, const Token* name, std::vector<Token>& t, size_t p) {
    if (!requireSegment()) return;
    const RecordState& rec = symbols_.records[size_t(type.index)];
    std::vector<std::pair<int64_t, int64_t>> values; // count, value
    int64_t total = 0;
    for (;;) {
        int64_t count = 1;
        bool dup = false;
        if (!t[p].is('<')) {
            Value c = evaluate(t, p);
            if (c.bad) return;
            if (!c.isConst() || !(t[p].kind == Tok::Ident && equalsNoCase(t[p].text, "DUP")) ||
                !t[p + 1].is('(')) {
                error("Record initialiser '<...>' expected");
                return;
            }
            count = c.num;
            p += 2;
            dup = true;
        }
        if (!t[p].is('<')) {
            error("Record initialiser '<...>' expected");
            return;
        }
        ++p;
        int64_t v = 0;
        size_t field = 0;
        while (!t[p].is('>')) {
            if (t[p].kind == Tok::End) {
                error("'>' expected");
                return;
            }
            if (field >= rec.fields.size()) {
                error("Too many values for record " + type.name);
                return;
            }
            const auto& fd = rec.fields[field];
            int64_t fieldValue = fd.initial;
            if (!t[p].is(',')) {
                Value e = evaluate(t, p);
                if (e.bad) return;
                if (!e.isConst() && !e.unknown) {
                    error("Constant expected in record initialiser");
                    return;
                }
                fieldValue = e.num;
                if (!e.unknown && (fieldValue < -(int64_t(1) << fd.width) ||
                                   fieldValue >= (int64_t(1) << fd.width))) {
                    error("Value out of range for field " + fd.symbol->name + ": " +
                          shownValue(fieldValue));
                    return;
                }
            }
            v |= (fieldValue & ((int64_t(1) << fd.width) - 1)) << fd.symbol->value;
            ++field;
            if (t[p].is(',')) ++p;
        }
        ++p;
        for (; field < rec.fields.size(); ++field) {
            const auto& fd = rec.fields[field];
            v |= (fd.initial & ((int64_t(1) << fd.width) - 1)) << fd.symbol->value;
        }
        if (dup) {
            if (!t[p].is(')')) {
                error("')' expected");
                return;
            }
            ++p;
        }
        if (count < 0 || count * type.type > 0x10000) {
            error("Data too large for a segment");
            return;
        }
        total += count;
        values.push_back({count, v});
        if (!t[p].is(',')) break;
        ++p;
    }
    if (!expectEnd(t, p)) return;
    if (name) defineVariable(*name, type.type, int(total), -1, int(total));
    for (const auto& [count, v] : values)
        for (int64_t i = 0; i < count; ++i) {
            Value n;
            n.num = v;
            emitValue(n, type.type);
        }
}

} // namespace quill::asm86
