#pragma once
// The application object: start-up and shut-down, the settings store and the
// recent-file list. Exactly one exists; AfxGetApp() returns it.

#include "platform/cmd_target.h"
#include "platform/profile_store.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QSettings;
class CSingleDocTemplate;

class CQuillApp : public CCmdTarget, public IProfileStore {
public:
    CQuillApp();
    ~CQuillApp() override;
    CQuillApp(const CQuillApp&) = delete;
    CQuillApp& operator=(const CQuillApp&) = delete;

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

    // Start-up and shut-down; InitInstance false means the program ends at once.
    bool InitInstance(const QStringList& arguments);
    int ExitInstance();

    // The single-document template (null before InitInstance).
    CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate.get(); }
    // The main window, once the template made it.
    class CMainFrame* GetMainFrame() const;

    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;

    void OnAppAbout();
    void OnFileNew();
    void OnFileOpen();
    void OnFileMruFile(unsigned id);
    void OnUpdateFileMruFile(CCmdUI* ui);

    // Opens a file as the document (through the save prompt unless askToSave is false);
    // used by Open, drops and the recent-file list. Returns false when it could not be
    // opened or was cancelled.
    bool OpenDocumentFile(const QString& path, bool askToSave = true);

    // Seam: how the document classes are made (the real ones by default, test doubles in tests).
    using DocumentFactory = std::function<class CDocument*()>;
    using ViewFactory = std::function<class CView*()>;
    void SetDocumentClasses(DocumentFactory makeDocument, ViewFactory makeView);

private:
    QSettings& Settings();
    void LoadRecentFileList();
    void SaveRecentFileList();

    std::unique_ptr<QSettings> m_pSettings;
    QStringList m_recentFiles;
    std::unique_ptr<CSingleDocTemplate> m_pDocTemplate;
    DocumentFactory m_makeDocument;
    ViewFactory m_makeView;
};

CQuillApp* AfxGetApp();
