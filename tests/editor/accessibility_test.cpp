// Assistive technology and the editor widget: while it listens, the widget has the editing
// component's full text interface and reports text changes; while it does not, the widget
// keeps a plain accessible that costs typing nothing. The view hears of every change either
// way.

#include "editor_fixture.h"

#include <QAccessible>

namespace {
constexpr unsigned long kTextReports =
    QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT;

QAccessibleTextInterface* TextInterfaceOf(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->textInterface() : nullptr;
}
unsigned long ReportedChanges(CRichEditCtrl& edit) {
    return static_cast<unsigned long>(edit.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK));
}
} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void accessibleFollowsListener();
};

void AccessibilityTest::cleanup() {
    QAccessible::setActive(false);
}

void AccessibilityTest::accessibleFollowsListener() {
    EditorFixture f;
    const QByteArray text = QStringLiteral("; 中文\rnop").toUtf8(); // CR at byte 8, character 4
    f.SetText(text);
    f.Caret(9);
    struct Step {
        bool listening;
        Qt::Key key;
        QString textAfter;
    };
    const Step steps[] = {
        {false, Qt::Key_X, QStringLiteral("; 中文\rxnop")},
        {true, Qt::Key_Y, QStringLiteral("; 中文\rxynop")},
        {false, Qt::Key_Z, QStringLiteral("; 中文\rxyznop")},
    };
    for (const Step& step : steps) {
        QAccessible::setActive(step.listening);
        f.doc.SetModifiedFlag(false);
        QTest::keyClick(f.Port(), step.key);
        f.Edit().viewport()->repaint();
        QCOMPARE(QString::fromUtf8(f.Text()), step.textAfter);
        QVERIFY(f.doc.IsModified()); // the view heard of the change
        QAccessibleTextInterface* textInterface = TextInterfaceOf(&f.Edit());
        QCOMPARE(textInterface != nullptr, step.listening);
        QCOMPARE((ReportedChanges(f.Edit()) & kTextReports) == kTextReports, step.listening);
        if (textInterface) {
            QCOMPARE(textInterface->characterCount(), int(step.textAfter.size()));
            QCOMPARE(textInterface->cursorPosition(), 7); // after "; 中文\rxy", in characters
        }
    }
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
