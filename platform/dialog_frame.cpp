#include "platform/dialog_frame.h"

#include <QDialog>
#include <QLayout>

void SetDialogFrame(QDialog* dialog) {
    // With CustomizeWindowHint the window manager is told exactly which buttons to draw;
    // without it, it is left to draw all of them.
    Qt::WindowFlags flags = dialog->windowFlags();
    flags |= Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
               Qt::WindowContextHelpButtonHint);
    dialog->setWindowFlags(flags);
    if (QLayout* layout = dialog->layout()) layout->setSizeConstraint(QLayout::SetFixedSize);
}
