#pragma once
// The application object: start-up and shut-down, the settings store and the
// recent-file list. Exactly one exists; AfxGetApp() returns it.

#include "platform/cmd_target.h"

#include <QString>

class CQuillApp : public CCmdTarget {
public:
    // Settings store: section and key names are those the callers give.
    // GetProfileInt is unsigned: a stored -1 reads back as 0xFFFFFFFF.
    unsigned GetProfileInt(const QString& section, const QString& key, int defaultValue);
    bool WriteProfileInt(const QString& section, const QString& key, int value);
    QString GetProfileString(const QString& section, const QString& key,
                             const QString& defaultValue = QString());
    bool WriteProfileString(const QString& section, const QString& key, const QString& value);

    // Recent-file list (at most 5 entries), most recent first.
    void AddToRecentFileList(const QString& path);
};

CQuillApp* AfxGetApp();
