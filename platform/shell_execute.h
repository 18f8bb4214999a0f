#pragma once
// Starting a program the way a desktop shell starts one: in a given folder, with one
// argument, without waiting for it and without a command interpreter. Hidden, it runs
// with no terminal and its standard streams on /dev/null; shown, it runs in a terminal
// window (the terminal program of FindTerminalProgram).

#include <QString>
#include <QStringList>
#include <functional>

enum class ShowCommand { Hide = 0, Show = 5 };

// Returns false when the program cannot be started (missing, not executable, or the
// start failed); for a shown program that is found out before any terminal opens.
// Safe to call from any thread.
bool ShellExecute(const QString& program, const QString& argument, const QString& directory,
                  ShowCommand show);
// The same with any number of arguments, and variables ("NAME=value") set for the program
// besides the IDE's own environment.
bool ShellExecute(const QString& program, const QStringList& arguments, const QString& directory,
                  ShowCommand show, const QStringList& environment = {});

// The argument vector that makes `terminal` run `program` with `arguments` in `directory`.
QStringList TerminalCommand(const QString& terminal, const QString& program,
                            const QStringList& arguments, const QString& directory);

// How a shown start reaches its terminal: the terminal program and its arguments, to be
// started in `directory`. Tests replace it; an empty function restores the real start.
using TerminalLauncher = std::function<bool(const QString& terminal, const QStringList& arguments,
                                            const QString& directory)>;
void SetTerminalLauncher(TerminalLauncher launcher);
