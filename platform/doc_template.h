#pragma once
// The single-document template: it makes the one document, the one view and the one
// frame on the first New or Open, and re-uses them for every later New and Open.

#include "platform/frame_wnd.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class CDocument;
class CView;

class CSingleDocTemplate {
public:
    using DocumentFactory = std::function<CDocument*()>;
    using ViewFactory = std::function<CView*()>;
    using FrameFactory = std::function<CFrameWnd*()>;

    CSingleDocTemplate(DocumentFactory makeDocument, FrameFactory makeFrame, ViewFactory makeView);
    ~CSingleDocTemplate();
    CSingleDocTemplate(const CSingleDocTemplate&) = delete;
    CSingleDocTemplate& operator=(const CSingleDocTemplate&) = delete;

    // Empty path: a new document. Returns the document, or null when the frame could not
    // be made, the user cancelled or the file could not be opened. askToSave false: the
    // caller has already offered to save a modified document.
    CDocument* OpenDocumentFile(const QString& path, bool askToSave = true);

    CDocument* GetDocument() const { return m_pDocument.get(); }
    CView* GetView() const { return m_pView.get(); }
    CFrameWnd* GetFrame() const { return m_pFrame; }

    // Closes and destroys the frame (saving its layout); the document and view go with it.
    void CloseAll();

private:
    bool CreateFrame();

    DocumentFactory m_makeDocument;
    FrameFactory m_makeFrame;
    ViewFactory m_makeView;
    std::unique_ptr<CDocument> m_pDocument;
    std::unique_ptr<CView> m_pView;
    QPointer<CFrameWnd> m_pFrame; // goes away by itself when the user closes it
};
