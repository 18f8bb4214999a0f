#include "editor/quill_view.h"

#include "editor/quill_doc.h"
#include "platform/rich_edit.h"

CQuillView::CQuillView() = default;
CQuillView::~CQuillView() = default;

CRichEditCtrl& CQuillView::GetRichEditCtrl() {
    if (!m_pEdit) m_pEdit = std::make_unique<CRichEditCtrl>();
    return *m_pEdit;
}

QWidget* CQuillView::GetWidget() {
    return &GetRichEditCtrl();
}

CQuillDoc* CQuillView::GetDocument() const {
    return dynamic_cast<CQuillDoc*>(m_pDocument);
}
