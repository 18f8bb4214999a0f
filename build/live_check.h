#pragma once
// Checking as the user types: once typing has stopped for a moment, the unsaved text is
// assembled in the background, a private copy in a private temporary folder, and the
// assembler's errors and warnings are marked in the editor. The student's folder and the
// output bar are never touched. One check runs at a time; a text changed while it ran is
// checked again, and the marks of an outdated text are dropped.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CRichEditCtrl;
class QProcess;
class QTemporaryDir;
struct LiveMark;

class CLiveCheck : public QObject {
public:
    // Typing must have stopped this long before a check starts.
    static constexpr int kPauseMs = 700;
    // A check still running after this is ended and gives no marks.
    static constexpr int kTimeLimitMs = 10000;

    // `sourcePath` gives the document's path (empty for a new document): its folder is
    // where INCLUDE files are found, its name the copy's.
    CLiveCheck(CRichEditCtrl& edit, std::function<QString()> sourcePath);
    ~CLiveCheck() override;

    void SetEnabled(bool on); // off: no checks, and the marks go
    bool IsEnabled() const { return m_bEnabled; }

    // After every change of the text.
    void OnTextChanged();
    // How many checks have delivered marks (tests wait on it).
    int ChecksDone() const { return m_checksDone; }
    bool Running() const;
    // Whether a check is waiting for the pause or running.
    bool Scheduled() const { return m_pause.isActive() || Running(); }

    // The messages of assembler output about the checked file `name`, as marks.
    static std::vector<LiveMark> MarksFromOutput(const QByteArray& output, const QString& name);

private:
    void Start();
    void OnFinished();

    CRichEditCtrl& m_edit;
    std::function<QString()> m_sourcePath;
    bool m_bEnabled = true;
    bool m_bPending = false; // the text changed while a check ran
    QTimer m_pause;
    QTimer m_limit;
    QPointer<QProcess> m_pProcess;
    std::unique_ptr<QTemporaryDir> m_pFolder;
    std::uint64_t m_checkedChange = 0; // the widget's change count of the checked text
    QString m_checkedName;
    int m_checksDone = 0;
};
