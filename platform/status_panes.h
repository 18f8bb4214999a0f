#pragma once
// The status-bar panes as the view sees them: the main window implements this, and the
// view finds it as its widget's top-level window.

#include <QString>
#include <QWidget>

class IStatusPanes {
public:
    virtual ~IStatusPanes() = default;
    // Writes pane `index` (0 is the prompt pane) and repaints it at once.
    virtual void SetPaneText(int index, const QString& text) = 0;
};

// The panes of the window that holds `widget`, or null.
inline IStatusPanes* StatusPanesOf(QWidget* widget) {
    return widget ? dynamic_cast<IStatusPanes*>(widget->window()) : nullptr;
}
