#pragma once
// Opening a terminal window in a folder. The program is $TERMINAL when it names an
// executable, then x-terminal-emulator, then the usual terminal programs; it is started
// detached with the folder as its working directory and no arguments beyond a font choice,
// so no outside text becomes part of a command line.

#include <QString>
#include <QStringList>
#include <functional>

// The terminal program to use, or empty when none is installed.
QString FindTerminalProgram();

// Arguments that give the terminal a font able to show Chinese text (xterm and its
// wrappers only; other terminals use the desktop's font settings).
QStringList TerminalFontArguments(const QString& terminal);

// Starts `program` detached in `folder`; returns whether it started. Tests replace it.
using TerminalStarter = std::function<bool(const QString& program, const QString& folder)>;
void SetTerminalStarter(TerminalStarter starter); // an empty starter restores the real one

// Opens a terminal in `folder`; false when no terminal program could be started.
bool OpenTerminalIn(const QString& folder);
