#pragma once
// Command routing in the style of a class library's message maps: every command has
// an ID, a handler and an update handler. A target answers OnCmdMsg for the IDs it
// knows; the frame routes a command to the view, then the document, then itself,
// then the application, and the first target that knows the ID handles it.

#include <QString>
#include <cstddef>

class CCmdUI {
public:
    explicit CCmdUI(unsigned id) : m_nID(id) {}
    virtual ~CCmdUI() = default;
    virtual void Enable(bool on = true) { m_bEnabled = on; }
    virtual void SetCheck(int check = 1) { m_nCheck = check; }
    virtual void SetText(const QString& text) { m_strText = text; }

    unsigned m_nID;
    bool m_bEnabled = true;
    int m_nCheck = 0;
    QString m_strText;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // With ui == nullptr runs command `id`; otherwise brings `ui` up to date.
    // Returns true when this target handles `id`.
    virtual bool OnCmdMsg(unsigned id, CCmdUI* ui) {
        (void)id;
        (void)ui;
        return false;
    }
};

// One row of a command map: an ID, its handler and its update handler (either may be null).
template <class T> struct CommandEntry {
    unsigned id;
    void (T::*handler)();
    void (T::*update)(CCmdUI*);
};

// Walks a command map. A command with a handler but no update handler is enabled;
// a row with only an update handler (a command routed elsewhere) still answers updates.
template <class T, std::size_t N>
bool DispatchCommand(T* self, const CommandEntry<T> (&map)[N], unsigned id, CCmdUI* ui) {
    for (const auto& entry : map) {
        if (entry.id != id) continue;
        if (ui) {
            if (entry.update)
                (self->*entry.update)(ui);
            else if (!entry.handler)
                continue;
            else
                ui->Enable(true);
            return true;
        }
        if (!entry.handler) continue;
        (self->*entry.handler)();
        return true;
    }
    return false;
}
