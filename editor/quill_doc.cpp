#include "editor/quill_doc.h"

#include "editor/quill_view.h"

CQuillView* CQuillDoc::GetQuillView() const {
    return dynamic_cast<CQuillView*>(m_pView);
}

bool CQuillDoc::OnNewDocument() {
    return CDocument::OnNewDocument();
}

bool CQuillDoc::OnOpenDocument(const QString& path) {
    return CDocument::OnOpenDocument(path);
}

bool CQuillDoc::OnSaveDocument(const QString& path) {
    return CDocument::OnSaveDocument(path);
}

void CQuillDoc::OnSaveComplete() {
    m_strLastTitle = GetTitle();
}
