#pragma once
// The editor view: hosts the rich-edit widget, streams files in and out for the document,
// tracks changes (modified flag, caret-line colouring, line-shift counter), indents on
// Enter and shows the caret and insert/overwrite panes.

#include "platform/view.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>

class CRichEditCtrl;
class CQuillDoc;

class CQuillView : public CView {
public:
    CQuillView();
    ~CQuillView() override;

    QWidget* GetWidget() override;
    CRichEditCtrl& GetRichEditCtrl();
    CQuillDoc* GetDocument() const;

    // Relay output: written by the frame on the UI thread, read by the build sequence.
    std::mutex m_outputMutex; // guards m_strOutput
    QByteArray m_strOutput;
    int m_lineShift = 0;
    bool m_bRunAfterBuild = false;
    bool m_bSavedSinceBuild = false;

private:
    std::unique_ptr<CRichEditCtrl> m_pEdit;
};
