// The application's command table.
#include "app/quill_app.h"

bool CQuillApp::OnCmdMsg(unsigned id, CCmdUI* ui) {
    (void)id;
    (void)ui;
    return false;
}
