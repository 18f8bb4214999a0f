#pragma once
// Where the frame hands work to the build subsystem.

#include <QByteArray>

class CQuillView;

// RelayOutput arrived (on the UI thread): `text` is the tool's output up to its first NUL,
// at most 4095 bytes. Stores it for the view and wakes the thread waiting for it.
void BuildReceiveOutput(CQuillView* view, const QByteArray& text);
