#pragma once
// The file dialogs: the toolkit's own (the same on every desktop, and in the program's
// Chinese), in the detail view, at a size where the name and size columns show whole.

#include <QString>
#include <QStringList>

class QComboBox;
class QFileDialog;

void PrepareFileDialog(QFileDialog& dialog);

// A labelled list under the file type's ("encodingBox"), with `current` chosen.
QComboBox* AddFileDialogChoice(QFileDialog& dialog, const QString& label, const QStringList& items,
                               int current);
