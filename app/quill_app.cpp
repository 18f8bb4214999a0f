// The application object's life: the base keeps the settings store and the recent files;
// the document template goes before the store does.
#include "app/quill_app.h"

#include "platform/doc_template.h"

CQuillApp* QuillApp() {
    return dynamic_cast<CQuillApp*>(AfxGetApp());
}

CQuillApp::CQuillApp() = default;

CQuillApp::~CQuillApp() {
    FlushProfile();
    m_pDocTemplate.reset();
}
