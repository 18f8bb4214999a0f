#pragma once
// 调试控制台: the student types DEBUG commands ("d ds:0", "u", "r ax") and reads their
// transcript; the adapter's console output lands here too.

#include "debugger/debug_pane.h"

class QLineEdit;
class QPlainTextEdit;

class CConsolePane : public CDebugPane {
    Q_OBJECT
public:
    explicit CConsolePane(QWidget* parent = nullptr);
    int OnCreate() override;
    void Append(const QString& text);
    void SessionEnded() override;

    QLineEdit* Input() const { return m_pInput; }
    QPlainTextEdit* Transcript() const { return m_pTranscript; }

private:
    void OnCommand();

    QPlainTextEdit* m_pTranscript = nullptr;
    QLineEdit* m_pInput = nullptr;
};
