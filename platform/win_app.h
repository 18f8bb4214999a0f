#pragma once
// The application base: the settings store and the recent-file list every application of
// the single-document scheme has. Exactly one exists at a time; AfxGetApp() returns it.
// The concrete application derives from it and adds start-up, its document classes and
// its commands.

#include "platform/cmd_target.h"
#include "platform/profile_store.h"

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

class CWinApp : public CCmdTarget, public IProfileStore {
public:
    CWinApp();
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Settings store: section and key names are those the callers give.
    // GetProfileInt is unsigned: a stored -1 reads back as 0xFFFFFFFF.
    unsigned GetProfileInt(const QString& section, const QString& key, int defaultValue) override;
    bool WriteProfileInt(const QString& section, const QString& key, int value) override;
    QString GetProfileString(const QString& section, const QString& key,
                             const QString& defaultValue = QString()) override;
    bool WriteProfileString(const QString& section, const QString& key,
                            const QString& value) override;
    void DeleteProfileSection(const QString& section) override;
    // The section names present in the store.
    QStringList GetProfileSections();
    // Writes pending settings to disk.
    void FlushProfile();

    // Recent-file list (at most 5 entries), most recent first.
    void AddToRecentFileList(const QString& path);
    void RemoveFromRecentFileList(int index);
    const QStringList& GetRecentFileList() const { return m_recentFiles; }
    static constexpr int kRecentFileCount = 5;

    // Opens a file as the document (through the save prompt unless askToSave is false).
    // Returns false when it could not be opened or was cancelled; the base opens nothing.
    virtual bool OpenDocumentFile(const QString& path, bool askToSave = true);

protected:
    // The list as the store keeps it (section "Recent File List", keys File1..File5).
    void LoadRecentFileList();
    void SaveRecentFileList();

    QStringList m_recentFiles;

private:
    QSettings& Settings();

    std::unique_ptr<QSettings> m_pSettings;
};

CWinApp* AfxGetApp();
