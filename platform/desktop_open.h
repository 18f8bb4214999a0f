#pragma once
// Hands a link or file to the desktop ("open" verb): xdg-open on Linux. Failures are
// silent. Tests replace the opener to see what would be opened.

#include <QString>
#include <functional>

using DesktopOpener = std::function<void(const QString& target)>;
// The opener in use; empty means xdg-open.
DesktopOpener& TheDesktopOpener();
void DesktopOpen(const QString& target);
