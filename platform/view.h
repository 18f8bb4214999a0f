#pragma once
// The view base of the single-document scheme: a command target that owns a widget the
// frame hosts as its central widget, and knows its document.

#include "platform/cmd_target.h"

class CDocument;
class QWidget;

class CView : public CCmdTarget {
public:
    ~CView() override = default;
    virtual QWidget* GetWidget() = 0;
    // Called once the frame, the view and the document are joined, and after each New / Open.
    virtual void OnInitialUpdate() {}

    CDocument* GetDocument() const { return m_pDocument; }
    void SetDocument(CDocument* document) { m_pDocument = document; }

protected:
    CDocument* m_pDocument = nullptr;
};
