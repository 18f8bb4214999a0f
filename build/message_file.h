#pragma once
// The file an assembler message names, found as the assembler found it.

#include <QString>

// `named` is the file of a message (build::MessageFile), `compiledFolder` the folder of the
// source that was compiled. A relative name (with '/' or DOS '\' separators) is taken from
// that folder; a name that differs from the file's only in case is found too, as DOS
// names are case-blind. Empty when there is no such file.
QString FindMessageFile(const QString& named, const QString& compiledFolder);

// Whether two paths name one file (links and "." or ".." followed).
bool SameFile(const QString& a, const QString& b);
