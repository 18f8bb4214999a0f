#pragma once
// The frame every dialog of the IDE has: a title and a close button, no minimise and
// no maximise button (a dialog is answered, not kept), and, for a dialog laid out by a
// layout, exactly the size its contents ask for, so nothing is cut off at an edge.

class QDialog;

void SetDialogFrame(QDialog* dialog);
