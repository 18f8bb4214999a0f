#include "debugger/dap_process.h"

#include <QTimer>

CDapProcess::CDapProcess(QObject* parent) : QObject(parent) {
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // What the adapter says on its standard error is its own business.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { emit BytesArrived(m_process.readAllStandardOutput()); });
    connect(&m_process, &QProcess::finished, this, [this] {
        const QByteArray rest = m_process.readAllStandardOutput();
        if (!rest.isEmpty()) emit BytesArrived(rest);
        if (!m_bEndedSent) {
            m_bEndedSent = true;
            emit Ended();
        }
    });
}

CDapProcess::~CDapProcess() {
    m_process.disconnect(this);
    Kill();
}

bool CDapProcess::Start(const QString& program, const QStringList& arguments,
                        const QString& directory, QString* error) {
    m_bEndedSent = false;
    m_process.setWorkingDirectory(directory);
    m_process.start(program, arguments, QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!m_process.waitForStarted(5000)) {
        if (error) *error = m_process.errorString();
        return false;
    }
    return true;
}

void CDapProcess::Write(const QByteArray& bytes) {
    if (m_process.state() == QProcess::Running) m_process.write(bytes);
}

void CDapProcess::Close(int graceMs) {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.closeWriteChannel();
    QTimer::singleShot(graceMs, this, [this] {
        if (m_process.state() != QProcess::NotRunning) m_process.kill();
    });
}

void CDapProcess::Kill() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool CDapProcess::Running() const {
    return m_process.state() != QProcess::NotRunning;
}

qint64 CDapProcess::ProcessId() const {
    return m_process.processId();
}
