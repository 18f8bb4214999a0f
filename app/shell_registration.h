#pragma once
// Registers ".asm" with the desktop as the type "Quill.Document" ("Quill Document", MIME
// type text/x-asm), opened by this program. An installed copy finds the desktop entry, the
// MIME type and the icons that its package put under <prefix>/share and writes nothing
// into the user's home. A copy run from a build tree writes its own desktop entry, MIME
// type and icon under the user's data folder (XDG_DATA_HOME), pointing at itself. Either
// way, entries in that folder whose program no longer exists are removed. The desktop's
// caches are refreshed when their tools are present. Failures are silent.

#include <QString>

// What a start did under the user's data folder.
enum class ShellEntries { Unchanged, Written, Removed };

ShellEntries RegisterShellFileTypes(const QString& executablePath);

// True when `executablePath` is <prefix>/lib/quill/quill of an install whose desktop entry
// lies in <prefix>/share/applications, where the desktop looks (XDG_DATA_DIRS, by default
// /usr/local/share and /usr/share).
bool InstalledWithSystemEntries(const QString& executablePath);

// Quotes a program path for the Exec key of a desktop entry, and reads it back: the
// program of an Exec value, or an empty string when the value is not one we wrote.
QString DesktopExecQuote(const QString& path);
QString DesktopExecProgram(const QString& exec);

inline constexpr const char* kDocumentTypeId = "Quill.Document";
inline constexpr const char* kDocumentTypeName = "Quill Document";
inline constexpr const char* kDocumentMimeType = "text/x-asm";
