#include "build/live_check.h"

#include "build/core/error_line.h"
#include "platform/app_directory.h"
#include "platform/rich_edit.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

CLiveCheck::CLiveCheck(CRichEditCtrl& edit, std::function<QString()> sourcePath)
    : m_edit(edit), m_sourcePath(std::move(sourcePath)) {
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &CLiveCheck::Start);
    m_limit.setSingleShot(true);
    m_limit.setInterval(kTimeLimitMs);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        if (m_pProcess) m_pProcess->kill();
    });
}

CLiveCheck::~CLiveCheck() {
    if (m_pProcess) {
        m_pProcess->disconnect(this);
        m_pProcess->kill();
        m_pProcess->waitForFinished(1000);
        delete m_pProcess;
    }
}

void CLiveCheck::SetEnabled(bool on) {
    m_bEnabled = on;
    if (on) {
        OnTextChanged();
        return;
    }
    m_pause.stop();
    m_bPending = false;
    m_edit.LiveMarks().Clear();
}

bool CLiveCheck::Running() const {
    return m_pProcess && m_pProcess->state() != QProcess::NotRunning;
}

void CLiveCheck::OnTextChanged() {
    if (!m_bEnabled) return;
    m_pause.start(); // typing never waits: the check comes once it pauses
}

void CLiveCheck::Start() {
    if (!m_bEnabled) return;
    if (Running()) {
        m_bPending = true; // the newest text is checked when this one is done
        return;
    }
    m_bPending = false;
    const QString source = m_sourcePath ? m_sourcePath() : QString();
    const QFileInfo info(source);
    const QString name = source.isEmpty() ? QStringLiteral("noname.asm") : info.fileName();
    m_pFolder = std::make_unique<QTemporaryDir>();
    if (!m_pFolder->isValid()) return;
    QByteArray text = m_edit.StreamOut();
    text.replace('\r', "\r\n");
    QFile copy(m_pFolder->filePath(name));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size()) return;
    copy.close();
    m_checkedChange = m_edit.ChangeCount();
    m_checkedName = name;

    QStringList arguments;
    if (!source.isEmpty()) arguments << QStringLiteral("-i") + info.absolutePath();
    arguments << name;
    auto* process = new QProcess(this);
    m_pProcess = process;
    process->setWorkingDirectory(m_pFolder->path());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, &CLiveCheck::OnFinished);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && m_pProcess == process) {
            m_limit.stop();
            process->deleteLater();
            m_pFolder.reset();
        }
    });
    m_limit.start();
    process->start(g_appDirectory + QStringLiteral("/tasm.exe"), arguments);
}

void CLiveCheck::OnFinished() {
    m_limit.stop();
    QProcess* process = m_pProcess;
    if (!process) return;
    const bool normal = process->exitStatus() == QProcess::NormalExit;
    const QByteArray output = process->readAllStandardOutput();
    process->deleteLater();
    m_pProcess = nullptr;
    m_pFolder.reset(); // the copy and whatever the assembler wrote beside it
    const bool current = m_edit.ChangeCount() == m_checkedChange;
    if (normal && current && m_bEnabled) {
        m_edit.LiveMarks().Set(MarksFromOutput(output, m_checkedName));
        ++m_checksDone;
    }
    if (m_bEnabled && (m_bPending || !current)) m_pause.start();
}

std::vector<LiveMark> CLiveCheck::MarksFromOutput(const QByteArray& output, const QString& name) {
    std::vector<LiveMark> marks;
    for (QByteArray line : output.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const std::string_view view(line.constData(), static_cast<std::size_t>(line.size()));
        const auto at = build::MessageLine(view);
        if (!at) continue;
        // A message about an INCLUDEd file names that file: it is not this text's.
        const QString file = QString::fromStdString(build::MessageFile(view));
        if (!file.isEmpty() && QFileInfo(file).fileName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        marks.push_back({*at, line.contains("**Error**"), QString::fromUtf8(line.trimmed())});
    }
    return marks;
}
