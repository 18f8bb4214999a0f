#pragma once
// The questions asked when the file changed on disk since the editor read or last saved
// it (another program wrote it): before a save, overwrite it, reload it or cancel; when
// the window gets the focus back, reload it or ignore the change.

#include <QString>

enum class DiskChangeAnswer { Overwrite, Reload, Cancel, Ignore };

// Before a save; Cancel writes nothing.
DiskChangeAnswer AskSaveOverDiskChange(const QString& path);
// When the window is active again; `modified`: the editor holds unsaved changes.
DiskChangeAnswer AskReloadAfterDiskChange(const QString& path, bool modified);
