// From a message line to the source line it names, in the open document or in the file
// the message names (an INCLUDEd file, say), which is opened first.
#include "build/build_commands.h"
#include "build/core/error_line.h"
#include "build/error_navigation.h"
#include "build/message_file.h"

#include <QFileInfo>

CBuildCommands::MessageTarget CBuildCommands::TargetOf(const QString& named) const {
    using Kind = MessageTarget::Kind;
    if (named.isEmpty()) return {Kind::OpenDocument, {}};
    // Relative names are the assembler's, which ran in the compiled source's folder.
    const QString source = m_compiledPath.isEmpty() ? m_document.PathName() : m_compiledPath;
    const QString path = FindMessageFile(named, QFileInfo(source).absolutePath());
    if (path.isEmpty()) return {Kind::Missing, {}};
    if (SameFile(path, m_document.PathName())) return {Kind::OpenDocument, {}};
    return {Kind::OtherFile, path};
}

bool CBuildCommands::GoToMessageIn(const QString& named, int line) {
    const MessageTarget target = TargetOf(named);
    switch (target.kind) {
    case MessageTarget::Kind::Missing:
        m_output.ShowMessage(QString::fromUtf8(kMessageFileMissing).arg(named).arg(line + 1));
        return false;
    case MessageTarget::Kind::OtherFile:
        if (!m_document.OpenFile(target.path)) return false; // cancelled, or the user was told
        break;
    case MessageTarget::Kind::OpenDocument:
        break;
    }
    GoToMessageLine(m_editor, line);
    m_editor.Focus();
    return true;
}

bool CBuildCommands::GoToMessage(const QString& outputLine) {
    const QByteArray bytes = outputLine.toUtf8();
    const std::string_view line(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const auto messageLine = build::MessageLine(line);
    if (!messageLine) return false;
    return GoToMessageIn(QString::fromStdString(build::MessageFile(line)), *messageLine);
}
