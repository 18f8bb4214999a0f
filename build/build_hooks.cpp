#include "build/build_hooks.h"

#include "build/core/build_sequence.h"
#include "editor/quill_view.h"

#include <mutex>

void BuildReceiveOutput(CQuillView* view, const QByteArray& text) {
    // Without a view there is nobody to show the text to, and nobody waiting for it.
    if (!view) return;
    {
        std::lock_guard lock(view->m_outputMutex);
        view->m_strOutput = text;
    }
    build::OutputEvent().Set();
}
