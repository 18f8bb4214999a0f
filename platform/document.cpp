#include "platform/document.h"

#include <QFileInfo>

bool CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const QString& path) {
    (void)path;
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnSaveDocument(const QString& path) {
    (void)path;
    SetModifiedFlag(false);
    return true;
}

void CDocument::SetPathName(const QString& path, bool addToRecentList) {
    (void)addToRecentList;
    m_strPathName = path;
    SetTitle(QFileInfo(path).fileName());
}

void CDocument::SetTitle(const QString& title) { m_strTitle = title; }
