#pragma once
// Registers ".asm" with the desktop as the type "Quill.Document" ("Quill Document"),
// opened by this program: a MIME type and a desktop entry under the user's data folder
// (XDG_DATA_HOME), with the desktop's caches refreshed when their tools are present.
// Failures are silent.

#include <QString>

// Writes the files (only those whose content changed) and returns true when any changed.
bool RegisterShellFileTypes(const QString& executablePath);

// Quotes a program path for the Exec key of a desktop entry.
QString DesktopExecQuote(const QString& path);

inline constexpr const char* kDocumentTypeId = "Quill.Document";
inline constexpr const char* kDocumentTypeName = "Quill Document";
inline constexpr const char* kDocumentMimeType = "text/x-quill-document";
