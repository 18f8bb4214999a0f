#pragma once
// The folder of the running IDE program, without a trailing separator. Empty until the
// main frame is created; the templates and the relay are found through it.

#include <QString>

extern QString g_appDirectory;

// `path` (a PATH value) with the program folder first, once: terminals and tools the IDE
// starts find tasm, tlink and debug by their short names.
QString PathWithAppDirectoryFirst(const QString& path);
