#pragma once
// Opening a terminal window in a folder. The program is $TERMINAL when it names an
// executable, then x-terminal-emulator, then the usual terminal programs; it is started
// detached with the folder as its working directory and no arguments beyond a font choice,
// so no outside text becomes part of a command line.

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

// The terminal program to use, or empty when none is installed.
QString FindTerminalProgram();

// Arguments that give the terminal a font able to show Chinese text (xterm and its
// wrappers only; other terminals use the desktop's font settings).
QStringList TerminalFontArguments(const QString& terminal);

// Arguments that give the terminal window its title and, once the IDE has told where it
// stands, a place in the middle of the IDE's screen (xterm and its wrappers only: other
// terminals take no such arguments and are placed by the window manager).
QStringList TerminalWindowArguments(const QString& terminal, const QString& title);
// The available area of the screen the IDE's window is on; terminals open there. Safe to
// call from any thread.
void SetTerminalScreen(const QRect& area);
// The size a terminal opens with, in characters, and the pixels it takes at most with the
// font above (for placing it wholly on the screen).
inline constexpr int kTerminalColumns = 80;
inline constexpr int kTerminalRows = 25;
inline constexpr int kTerminalWidthPixels = 760;
inline constexpr int kTerminalHeightPixels = 520;

// Starts `program` detached in `folder`; returns whether it started. Tests replace it.
using TerminalStarter = std::function<bool(const QString& program, const QString& folder)>;
void SetTerminalStarter(TerminalStarter starter); // an empty starter restores the real one

// Opens a terminal in `folder`; false when no terminal program could be started.
bool OpenTerminalIn(const QString& folder);
