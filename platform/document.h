#pragma once
// The document base of the single-document scheme: path name, title, modified flag and
// the one view. The framework flows around it (save prompt, file dialogs, Save As) are
// in document.cpp; a concrete document overrides the On… handlers.

#include "platform/cmd_target.h"

#include <QString>

class CView;

class CDocument : public CCmdTarget {
public:
    CDocument() = default;
    ~CDocument() override = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // Handlers the framework calls; a concrete document overrides them.
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const QString& path);
    virtual bool OnSaveDocument(const QString& path);
    virtual void DeleteContents() {}
    // Runs after a save has finished, including the new name a Save As gives.
    virtual void OnSaveComplete() {}

    const QString& GetPathName() const { return m_strPathName; }
    virtual void SetPathName(const QString& path, bool addToRecentList = true);
    const QString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const QString& title);
    bool IsModified() const { return m_bModified; }
    virtual void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    // The one view (the single-document scheme has exactly one).
    CView* GetView() const { return m_pView; }
    void SetView(CView* view) { m_pView = view; }

protected:
    QString m_strPathName;
    QString m_strTitle;
    bool m_bModified = false;
    CView* m_pView = nullptr;
};
