#pragma once
// The output bar "Log Bar" (bar ID 123) with its read-only, multi-line edit, in which the
// build commands show the assembler's and the linker's messages.

#include "platform/sizing_bar.h"

#include <QPlainTextEdit>
#include <functional>

class CLogEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CLogEdit(QWidget* parent = nullptr);

    bool Create(QWidget* parent, unsigned id);
    unsigned GetDlgCtrlID() const { return m_nID; }
    void SetWindowText(const QString& text);
    QString GetWindowText() const;
    // A left double-click reports the clicked line's text to the handler the frame set
    // (which takes the editor to the source line a message names).
    using LineHandler = std::function<void(const QString& line)>;
    void SetDoubleClickHandler(LineHandler handler) { m_onDoubleClick = std::move(handler); }
    void OnLButtonDblClk();
    // Gives line `line` (counted from 0) a tint across the bar and scrolls it into view;
    // -1 takes the tint away. New text takes it away too.
    void HighlightLine(int line);
    // Esc gives the keyboard back to whoever the frame named (the editor).
    void SetEscapeHandler(std::function<void()> handler) { m_onEscape = std::move(handler); }
    int HighlightedLine() const { return m_highlighted; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    unsigned m_nID = 0;
    std::function<void()> m_onEscape;
    LineHandler m_onDoubleClick;
    int m_highlighted = -1;
};

class CLogBar : public CSizingControlBarG {
    Q_OBJECT
public:
    explicit CLogBar(QWidget* parent = nullptr);
    int OnCreate() override;

    static constexpr unsigned kBarId = 123;
    CLogEdit* m_wndEdit = nullptr;
};
