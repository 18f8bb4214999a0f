#pragma once
// The application object: start-up and shut-down, the document template and the
// application's commands. The settings store and the recent-file list are the base's.

#include "platform/win_app.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class CSingleDocTemplate;

class CQuillApp : public CWinApp {
public:
    CQuillApp();
    ~CQuillApp() override;
    CQuillApp(const CQuillApp&) = delete;
    CQuillApp& operator=(const CQuillApp&) = delete;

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
    bool OpenDocumentFile(const QString& path, bool askToSave = true) override;

    // Seam: how the document classes are made (the real ones by default, test doubles in tests).
    using DocumentFactory = std::function<class CDocument*()>;
    using ViewFactory = std::function<class CView*()>;
    void SetDocumentClasses(DocumentFactory makeDocument, ViewFactory makeView);

private:
    std::unique_ptr<CSingleDocTemplate> m_pDocTemplate;
    DocumentFactory m_makeDocument;
    ViewFactory m_makeView;
};

// The application object as the IDE's own class (null while there is none).
CQuillApp* QuillApp();
