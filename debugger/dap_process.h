#pragma once
// The debug adapter as a child process: DAP goes to its standard input and comes from its
// standard output. Nothing of the machine runs in the IDE's process.

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStringList>

class CDapProcess : public QObject {
    Q_OBJECT
public:
    explicit CDapProcess(QObject* parent = nullptr);
    ~CDapProcess() override; // the process is ended and reaped

    // False when the program could not be started (`error` says why).
    bool Start(const QString& program, const QStringList& arguments, const QString& directory,
               QString* error);
    void Write(const QByteArray& bytes);
    // Closes its input and gives it `graceMs` to end before it is killed.
    void Close(int graceMs = 1500);
    // Ends it at once and waits until it has gone.
    void Kill();
    bool Running() const;
    qint64 ProcessId() const;

signals:
    void BytesArrived(const QByteArray& bytes);
    void Ended();

private:
    QProcess m_process;
    bool m_bEndedSent = false;
};
