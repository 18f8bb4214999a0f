// The lines the compile's output names: marked in the editor, and visited in turn with
// F4 and Shift+F4, each visit doing what a double-click on its output line does.
#include "build/build_commands.h"
#include "build/core/error_line.h"
#include "build/error_navigation.h"
#include "build/message_file.h"

#include <QFileInfo>

#include <QStringList>
#include <algorithm>

void CBuildCommands::MarkMessages(const QString& output) {
    m_messages.clear();
    m_currentMessage = -1;
    const QStringList lines = output.split(QLatin1Char('\n'));
    std::vector<MessageMark> marks;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QByteArray bytes = line.toUtf8();
        const auto compiledLine =
            build::MessageLine(std::string_view(bytes.constData(), bytes.size()));
        if (!compiledLine) continue;
        const bool error = line.contains(QLatin1String("**Error**"));
        // Only lines of the compiled source are marked and stepped to; a message about
        // another file (an INCLUDEd one) is reached by a double-click, which opens it.
        const QString file = QString::fromStdString(
            build::MessageFile(std::string_view(bytes.constData(), bytes.size())));
        if (TargetOf(file).kind != MessageTarget::Kind::OpenDocument) continue;
        m_messages.push_back({*compiledLine, error, line.trimmed(), i, file});
        marks.push_back({*compiledLine, error});
    }
    m_editor.SetMessageMarks(marks);
}

void CBuildCommands::DocumentOpened() {
    if (m_messages.empty() || m_compiledPath.isEmpty()) return;
    if (!SameFile(m_document.PathName(), m_compiledPath)) return;
    // Saved again since: its lines may no longer be the ones the messages name.
    if (QFileInfo(m_compiledPath).lastModified() != m_compiledStamp) return;
    m_editor.MarkCompiledLines(); // the text just read is the text compiled
    std::vector<MessageMark> marks;
    for (const OutputMessage& message : m_messages)
        marks.push_back({message.compiledLine, message.error});
    m_editor.SetMessageMarks(marks);
}

void CBuildCommands::OnUpdateMessageStep(CCmdUI* ui) {
    ui->Enable(!m_messages.empty());
}

void CBuildCommands::OnNextMessage() {
    StepToMessage(1);
}

void CBuildCommands::OnPrevMessage() {
    StepToMessage(-1);
}

// From the message last visited while the caret is still on its line, otherwise from the
// caret's line; past the last message it starts again at the first (and the other way).
void CBuildCommands::StepToMessage(int direction) {
    if (m_messages.empty()) return;
    // The messages in the order their lines now stand in the editor.
    std::vector<int> order(m_messages.size());
    std::vector<int> lineOf(m_messages.size());
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        order[i] = static_cast<int>(i);
        lineOf[i] = m_editor.CurrentLineOf(m_messages[i].compiledLine);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return lineOf[static_cast<std::size_t>(a)] < lineOf[static_cast<std::size_t>(b)];
    });
    const int count = static_cast<int>(order.size());
    const int caret = m_editor.CaretLine();
    int rank = -1;
    const auto current = std::find(order.begin(), order.end(), m_currentMessage);
    if (current != order.end() && lineOf[static_cast<std::size_t>(*current)] == caret) {
        rank = (static_cast<int>(current - order.begin()) + direction + count) % count;
    } else if (direction > 0) {
        const auto next = std::find_if(order.begin(), order.end(), [&](int m) {
            return lineOf[static_cast<std::size_t>(m)] > caret;
        });
        rank = next == order.end() ? 0 : static_cast<int>(next - order.begin());
    } else {
        const auto before = std::find_if(order.rbegin(), order.rend(), [&](int m) {
            return lineOf[static_cast<std::size_t>(m)] < caret;
        });
        rank = before == order.rend() ? count - 1 : static_cast<int>(order.rend() - before) - 1;
    }
    m_currentMessage = order[static_cast<std::size_t>(rank)];
    const OutputMessage& message = m_messages[static_cast<std::size_t>(m_currentMessage)];
    // Another document may have been opened since: the message's file comes back first.
    if (!GoToMessageIn(message.file, message.compiledLine)) return;
    m_output.HighlightOutputLine(message.outputLine);
    m_output.ShowMessage(message.text);
}
