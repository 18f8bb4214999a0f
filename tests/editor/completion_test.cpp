// Completion while typing, with real key events: what the list offers and in which case,
// what Enter, Tab and Esc do, where no list comes up, and the help line beside the list.

#include "editor_fixture.h"
#include "support/qt_wait.h"

#include <QLabel>
#include <QListWidget>

namespace {

// The completion list Scintilla shows, or null while none is up. Scintilla makes a new
// list each time; the newest is the last child.
QListWidget* ShownList(CRichEditCtrl& edit) {
    QListWidget* shown = nullptr;
    for (QListWidget* list : edit.findChildren<QListWidget*>())
        if (list->isVisible() && list->count() > 0) shown = list;
    return shown;
}

QStringList Entries(CRichEditCtrl& edit) {
    QStringList entries;
    if (QListWidget* list = ShownList(edit))
        for (int i = 0; i < list->count(); ++i) entries.append(list->item(i)->text());
    return entries;
}

// Types `text` key by key; a line break is a press of Enter.
void Type(QWidget* port, const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) QTest::keyClick(port, Qt::Key_Return);
        QTest::keyClicks(port, lines[i]);
    }
}

} // namespace

class CompletionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void typingTwoLettersOffersTheWords_data();
    void typingTwoLettersOffersTheWords();
    void enterAndTabTakeTheEntry_data();
    void enterAndTabTakeTheEntry();
    void takenEntryInTheMiddleIsColoured();
    void typingOnFilters();
    void labelsOfTheTextAreOffered();
    void noListInCommentsStringsOrNumbers_data();
    void noListInCommentsStringsOrNumbers();
    void helpLineFollowsTheChosenEntry();
    void escClosesAndKeepsTheText();
};

void CompletionTest::initTestCase() {
    CQuillView::SetCompletionSources(
        // The help pages of a few words.
        [](const QString& word) {
            static const QStringList known = {"MOV", "MOVS", "MOVSX", "MOVZX", "OFFSET"};
            return known.contains(word) ? QStringLiteral("关于 ") + word : QString();
        },
        {QStringLiteral("OFFSET"), QStringLiteral("NOHELP")});
}

void CompletionTest::typingTwoLettersOffersTheWords_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("mustHave");
    QTest::addColumn<QStringList>("mustLack");
    QTest::newRow("lower") << "mo" << QStringList{"mov", "movs", "movsx", "movzx"}
                           << QStringList{"MOV", "add"};
    QTest::newRow("upper") << "MO" << QStringList{"MOV", "MOVS"} << QStringList{"mov"};
    QTest::newRow("mixed is lower") << "Mo" << QStringList{"mov"} << QStringList{"MOV"};
    QTest::newRow("register") << "ea" << QStringList{"eax"} << QStringList{"ebx"};
    QTest::newRow("directive") << "se" << QStringList{"segment"} << QStringList{};
    QTest::newRow("an extra word") << "of" << QStringList{"offset"} << QStringList{};
    QTest::newRow("after an instruction")
        << "mov ax, bx\r  mov s" << QStringList{} << QStringList{"mov"};
}

void CompletionTest::typingTwoLettersOffersTheWords() {
    QFETCH(QString, typed);
    QFETCH(QStringList, mustHave);
    QFETCH(QStringList, mustLack);
    EditorFixture f;
    Type(f.Port(), typed);
    const QStringList entries = Entries(f.Edit());
    QCOMPARE(f.Edit().CompletionActive(), !mustHave.isEmpty());
    for (const QString& word : mustHave)
        QVERIFY2(entries.contains(word), qPrintable(word + " not in " + entries.join(' ')));
    for (const QString& word : mustLack)
        QVERIFY2(!entries.contains(word), qPrintable(word + " in " + entries.join(' ')));
    // One character is not enough.
    EditorFixture g;
    QTest::keyClicks(g.Port(), typed.right(1));
    QVERIFY(!g.Edit().CompletionActive());
}

void CompletionTest::enterAndTabTakeTheEntry_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("enter") << "  mo" << int(Qt::Key_Return) << QByteArray("  mov");
    QTest::newRow("tab") << "  mo" << int(Qt::Key_Tab) << QByteArray("  mov");
    QTest::newRow("upper") << "  MO" << int(Qt::Key_Return) << QByteArray("  MOV");
    QTest::newRow("down, enter") << "mo" << int(Qt::Key_Down) << QByteArray("movs");
}

void CompletionTest::enterAndTabTakeTheEntry() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QByteArray, text);
    EditorFixture f;
    Type(f.Port(), typed);
    QVERIFY(f.Edit().CompletionActive());
    QTest::keyClick(f.Port(), Qt::Key(key));
    if (key == Qt::Key_Down) QTest::keyClick(f.Port(), Qt::Key_Return);
    QVERIFY(!f.Edit().CompletionActive());
    // The entry replaces what was typed, and Enter adds no line break of its own.
    QCOMPARE(f.Text(), text);
    QCOMPARE(f.CaretPos(), int(text.size()));
    // and is coloured as the keyword it is.
    QCOMPARE(f.Edit().GetCharFormatAt(int(text.size()) - 1).crTextColor, RGB(0, 0, 255));
    // The entry is one undo step away from what was typed.
    f.Edit().Undo();
    QCOMPARE(f.Text(), typed.toLatin1());
}

void CompletionTest::takenEntryInTheMiddleIsColoured() {
    EditorFixture f;
    f.SetText("  int 21h\r\r  end start\r");
    f.Caret(10);
    Type(f.Port(), "  mo");
    QTest::keyClick(f.Port(), Qt::Key_Return);
    QCOMPARE(f.Text(), QByteArray("  int 21h\r  mov\r  end start\r"));
    QCOMPARE(f.Edit().GetCharFormatAt(12).crTextColor, RGB(0, 0, 255));
}

void CompletionTest::typingOnFilters() {
    EditorFixture f;
    QTest::keyClicks(f.Port(), "mov");
    QVERIFY(Entries(f.Edit()).contains("movzx"));
    QTest::keyClicks(f.Port(), "z");
    QVERIFY(f.Edit().CompletionActive());
    QCOMPARE(ShownList(f.Edit())->currentItem()->text(), QStringLiteral("movzx"));
    // A blank matches nothing: the list goes and the blank stays.
    QTest::keyClick(f.Port(), Qt::Key_Space);
    QVERIFY(!f.Edit().CompletionActive());
    QCOMPARE(f.Text(), QByteArray("movz "));
}

void CompletionTest::labelsOfTheTextAreOffered() {
    EditorFixture f;
    f.SetText("start:\rcounter dw 5\rPrintIt PROC near\rlimit EQU 10\rbuf db 10 dup(?)\r"
              "stack_seg segment\r  mov ax, 1 ; notalabel: here\r\r");
    f.Caret(f.Edit().GetTextLength());
    QTest::keyClicks(f.Port(), "  jmp st");
    QStringList entries = Entries(f.Edit());
    QVERIFY2(entries.contains("start"), qPrintable(entries.join(' ')));
    QVERIFY(entries.contains("stack_seg"));
    QVERIFY(entries.contains("stc")); // with the keywords
    QTest::keyClicks(f.Port(), "ar");
    QCOMPARE(ShownList(f.Edit())->currentItem()->text(), QStringLiteral("start"));
    QTest::keyClick(f.Port(), Qt::Key_Return);
    QCOMPARE(f.Text().mid(f.Text().lastIndexOf('\r') + 1), QByteArray("  jmp start"));

    // As defined, whatever the case typed; the words after the first on a line are no labels.
    for (const auto& [typed, label] :
         {std::pair{" PR", "PrintIt"}, {" co", "counter"}, {" LI", "limit"}, {" bu", "buf"}}) {
        Type(f.Port(), typed);
        entries = Entries(f.Edit());
        QVERIFY2(entries.contains(label), qPrintable(QString(typed) + ": " + entries.join(' ')));
        QTest::keyClick(f.Port(), Qt::Key_Escape);
    }
    QTest::keyClicks(f.Port(), " notala");
    QVERIFY(!f.Edit().CompletionActive());
}

void CompletionTest::noListInCommentsStringsOrNumbers_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("comment") << "  mov ax, bx ; mo";
    QTest::newRow("comment at the start") << ";mo";
    QTest::newRow("single-quoted string") << "msg db 'mo";
    QTest::newRow("double-quoted string") << "msg db \"hello mo";
    QTest::newRow("number") << "  mov ax, 12";
    QTest::newRow("no word starts so") << "qq";
}

void CompletionTest::noListInCommentsStringsOrNumbers() {
    QFETCH(QString, typed);
    EditorFixture f;
    Type(f.Port(), typed);
    QVERIFY(!f.Edit().CompletionActive());
    QCOMPARE(f.Text(), typed.toLatin1());
}

void CompletionTest::helpLineFollowsTheChosenEntry() {
    EditorFixture f;
    QTest::keyClicks(f.Port(), "mo");
    QCOMPARE(f.Edit().CompletionHelpShown(), QStringLiteral("关于 MOV"));
    // Beside the list, not over it.
    QListWidget* list = ShownList(f.Edit());
    QVERIFY(list);
    const QRect listRect(list->mapToGlobal(QPoint(0, 0)), list->size());
    const QLabel* help = f.Edit().CompletionHelpLabel();
    QVERIFY(!listRect.intersects(QRect(help->mapToGlobal(QPoint(0, 0)), help->size())));

    QTest::keyClick(f.Port(), Qt::Key_Down);
    TRY_COMPARE(f.Edit().CompletionHelpShown(), QStringLiteral("关于 MOVS"));
    QTest::keyClick(f.Port(), Qt::Key_Up);
    TRY_COMPARE(f.Edit().CompletionHelpShown(), QStringLiteral("关于 MOV"));
    // The line goes with the list.
    QTest::keyClick(f.Port(), Qt::Key_Return);
    QVERIFY(f.Edit().CompletionHelpShown().isEmpty());

    // A word without a help line shows none; a label of the text says what it is.
    Type(f.Port(), "\rnoh");
    QVERIFY(f.Edit().CompletionActive());
    QVERIFY(f.Edit().CompletionHelpShown().isEmpty());
    QTest::keyClick(f.Port(), Qt::Key_Escape);
    f.SetText("looper:\r");
    f.Caret(f.Edit().GetTextLength());
    QTest::keyClicks(f.Port(), "loo");
    QVERIFY(Entries(f.Edit()).contains("looper"));
    while (ShownList(f.Edit())->currentItem()->text() != QLatin1String("looper"))
        QTest::keyClick(f.Port(), Qt::Key_Down);
    TRY_COMPARE(f.Edit().CompletionHelpShown(), QStringLiteral("本程序中定义的名字"));
}

void CompletionTest::escClosesAndKeepsTheText() {
    EditorFixture f;
    QTest::keyClicks(f.Port(), "  mo");
    QVERIFY(f.Edit().CompletionActive());
    QTest::keyClick(f.Port(), Qt::Key_Escape);
    QVERIFY(!f.Edit().CompletionActive());
    QVERIFY(f.Edit().CompletionHelpShown().isEmpty());
    QCOMPARE(f.Text(), QByteArray("  mo"));
    QCOMPARE(f.CaretPos(), 4);
}

QTEST_MAIN(CompletionTest)
#include "completion_test.moc"
