// F1: the help page of the word under the editor's caret, or, in the output bar, of the
// message on the cursor's line.
#include "app/main_frame.h"
#include "build/output_bar.h"
#include "editor/quill_view.h"
#include "help/core/help_message.h"
#include "help/core/help_summary.h"
#include "help/core/help_topic.h"
#include "help/help_window.h"

#include <QTextBlock>
#include <algorithm>

void CMainFrame::OnHelpTopic() {
    std::string topic;
    CLogEdit* log = m_wndLogBar ? m_wndLogBar->m_wndEdit : nullptr;
    if (log && log->hasFocus()) {
        topic = help::MessageTopic(log->textCursor().block().text().toStdString());
    } else if (auto* view = dynamic_cast<CQuillView*>(GetActiveView())) {
        CRichEditCtrl& edit = view->GetRichEditCtrl();
        std::int32_t start = 0, end = 0;
        edit.GetSel(start, end);
        const std::int32_t line = edit.LineFromChar(start);
        // The caret's line and the lines above it that may give AH its value.
        const std::int32_t first =
            std::max<std::int32_t>(0, line - static_cast<std::int32_t>(help::kLinesSearchedForAh));
        std::vector<std::string> lines;
        for (std::int32_t l = first; l <= line; ++l) {
            const std::int32_t from = edit.LineIndex(l);
            lines.push_back(edit.GetTextRange(from, from + edit.LineLength(l)).toStdString());
        }
        topic = help::TopicAt(lines, static_cast<std::size_t>(start - edit.LineIndex(line)));
    }
    if (!m_pHelpWnd) m_pHelpWnd = new CHelpWnd(this);
    m_pHelpWnd->ShowTopic(QString::fromStdString(topic));
}

CHelpWnd* CMainFrame::HelpWindow() const {
    return m_pHelpWnd.data();
}

void CMainFrame::ConnectCompletionHelp() {
    QStringList words;
    for (const std::string& key : help::WordKeys(HelpLibrary()))
        words.append(QString::fromStdString(key));
    CQuillView::SetCompletionSources(
        [](const QString& word) {
            const help::Page* page = HelpLibrary().Find(word.toStdString());
            return page ? QString::fromStdString(help::FirstSentence(*page)) : QString();
        },
        words);
}
