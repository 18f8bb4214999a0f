#pragma once
// The file dialogs: the toolkit's own (the same on every desktop, and in the program's
// Chinese), in the detail view, at a size where the name and size columns show whole.

class QFileDialog;

void PrepareFileDialog(QFileDialog& dialog);
