#include "platform/doc_template.h"

#include "platform/document.h"
#include "platform/frame_wnd.h"
#include "platform/view.h"

#include <QFileInfo>

CSingleDocTemplate::CSingleDocTemplate(DocumentFactory makeDocument, FrameFactory makeFrame,
                                       ViewFactory makeView)
    : m_makeDocument(std::move(makeDocument)), m_makeFrame(std::move(makeFrame)),
      m_makeView(std::move(makeView)) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    CloseAll();
}

bool CSingleDocTemplate::CreateFrame() {
    m_pDocument.reset(m_makeDocument());
    m_pView.reset(m_makeView());
    if (!m_pDocument || !m_pView) return false;
    m_pDocument->SetView(m_pView.get());
    m_pView->SetDocument(m_pDocument.get());
    CFrameWnd* frame = m_makeFrame();
    if (!frame) return false;
    m_pFrame = frame;
    if (!frame->LoadFrame(m_pDocument.get(), m_pView.get())) {
        // The frame saves what it has and goes; no message of ours.
        CloseAll();
        return false;
    }
    return true;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const QString& path, bool askToSave) {
    const bool created = !m_pFrame;
    if (created) {
        if (!CreateFrame()) return nullptr;
    } else if (CFrameWnd* frame = m_pFrame;
               (frame && !frame->CanReplaceDocument()) ||
               (askToSave && !m_pDocument->SaveModified())) {
        return nullptr;
    }

    bool ok;
    if (path.isEmpty()) {
        // The default title comes first; a New that is cancelled puts the old one back.
        m_pDocument->SetTitle(CDocument::UntitledTitle());
        ok = m_pDocument->OnNewDocument();
    } else {
        ok = m_pDocument->OnOpenDocument(path);
        if (ok && m_pDocument->GetPathName() != QFileInfo(path).absoluteFilePath())
            m_pDocument->SetPathName(path, true);
    }
    if (!ok) {
        // A frame made for this document alone does not outlive it.
        if (created) CloseAll();
        return nullptr;
    }
    m_pView->OnInitialUpdate();
    if (CFrameWnd* frame = m_pFrame) {
        frame->OnUpdateFrameTitle();
        frame->OnDocumentReplaced();
    }
    return m_pDocument.get();
}

void CSingleDocTemplate::CloseAll() {
    CFrameWnd* frame = m_pFrame;
    m_pFrame = nullptr;
    if (frame) frame->DestroyWindow();
    // The view releases its widget (taking it out of the frame) before the frame goes.
    m_pView.reset();
    m_pDocument.reset();
    delete frame;
}
