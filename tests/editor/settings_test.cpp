// The editor's font and word-wrap settings, find and replace, and the command prompt.

#include "editor/editor_ids.h"
#include "editor/find_replace_dlg.h"
#include "editor/font_dlg.h"
#include "editor_fixture.h"
#include "platform/terminal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

namespace {
// The three prompt texts are compared whole, so a change of wording in the editor has to be made
// here too. In order they say: string not found; end of file reached, go on from the start?; start
// of file reached, go on from the end?
const QString kNotFound = QStringLiteral("没有找到你提供的字符串！");
const QString kAtEnd = QStringLiteral("已到达文件末尾，是否从头继续查找？");
const QString kAtStart = QStringLiteral("已到达文件开头，是否从末尾继续查找？");

// Asks Scintilla for the style number at a byte position, then for that style's face. A font
// belongs to a style, not to a character, so the answer depends on how the lexer coloured the text
// at `pos`.
QByteArray StyleFont(CRichEditCtrl& edit, int pos) {
    const long style =
        edit.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos));
    char face[64] = {};
    // Scintilla writes the name with its terminating zero and is not told the buffer's size, so
    // `face` must stay longer than the names used here.
    edit.SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, static_cast<unsigned long>(style),
                       face);
    return face;
}
// The size is in whole points, while the character format's yHeight counts twentieths of a point:
// 9 here matches 180 there.
int StyleSize(CRichEditCtrl& edit, int pos) {
    const long style =
        edit.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos));
    return int(
        edit.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, static_cast<unsigned long>(style)));
}
// Start and end as one pair, so that a single QCOMPARE checks both and prints both on failure.
std::pair<int, int> Sel(EditorFixture& f) {
    std::int32_t start = 0, end = 0;
    f.Edit().GetSel(start, end);
    return {start, end};
}
} // namespace

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void freshSettings();
    void fontChangePersists();
    void fontChangeOnAColouredTextStoresTheDialogsValues();
    void damagedFontSettingsFallBack_data();
    void damagedFontSettingsFallBack();
    void fontColourIsStoredButColoursStay();
    void wrapTogglePersistsOnlyAtExit();
    void findNextWalksForwardWithoutWrapping();
    void findBothWays_data();
    void findBothWays();
    void findDialogHonoursUp();
    void findDialogDrivesSearch();
    void replaceAllCases_data();
    void replaceAllCases();
    void replaceFindsThenReplacesAndUndoes();
    void replaceAllAndItsUndoColourEveryLine();
    void commandPromptOpensInDocumentFolder();
    void longFaceNameIsCutAtACharacter();

private:
    // The prompt texts shown since init(), oldest first; an empty list means the user was not
    // interrupted.
    QStringList m_messages;
    PromptAnswer m_wrapAnswer = PromptAnswer::No; // the answer to the wrap question
};

// Runs before each case and before each data row, so messages and the wrap answer do not carry
// over from one row to the next.
void SettingsTest::init() {
    m_messages.clear();
    m_wrapAnswer = PromptAnswer::No;
    TheDocumentPrompts().messageBox = [this](const QString& text, PromptButtons buttons) {
        m_messages << text;
        // A Yes/No prompt is taken to be the wrap question. The member is read when the prompt
        // appears, so a test may change the answer half way through.
        return buttons == PromptButtons::YesNo ? m_wrapAnswer : PromptAnswer::Ok;
    };
}

// Runs even when a check has ended the case early. The prompt handler holds `this` and the
// terminal starter holds references to a test's locals, so neither may stay installed.
void SettingsTest::cleanup() {
    TheDocumentPrompts() = {};
    SetTerminalStarter({});
}

void SettingsTest::freshSettings() {
    EditorFixture f;
    f.SetText("mov ax,bx ; c");
    QCOMPARE(QByteArray(f.Edit().GetDefaultCharFormat().szFaceName), QByteArray("Tahoma"));
    QCOMPARE(f.Edit().GetDefaultCharFormat().yHeight, 180);
    QCOMPARE(StyleFont(f.Edit(), 5), QByteArray("Tahoma"));
    QCOMPARE(StyleSize(f.Edit(), 5), 9);
    QCOMPARE(f.Edit().wrapMode(), QsciScintilla::WrapWord);
    CCmdUI ui(editor_ids::ID_EDIT_AUTOWRAP);
    QVERIFY(f.view.OnCmdMsg(editor_ids::ID_EDIT_AUTOWRAP, &ui));
    QCOMPARE(ui.m_nCheck, 1);
}

void SettingsTest::fontChangePersists() {
    {
        EditorFixture f;
        f.SetText("mov ax,bx ; comment\r'str'");
        f.Caret(10);
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<CFontDlg*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->m_pFace->setEditText(QStringLiteral("DejaVu Sans Mono"));
            dialog->m_pSize->setValue(12);
            dialog->accept();
        });
        f.view.OnCmdMsg(editor_ids::ID_VIEW_FONT, nullptr);
        QCOMPARE(AfxGetApp()->GetProfileInt("Font", "Height", 0), 240u);
        QCOMPARE(AfxGetApp()->GetProfileString("Font", "Font Name"),
                 QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(f.CaretPos(), 0);
        QCOMPARE(StyleFont(f.Edit(), 5), QByteArray("DejaVu Sans Mono"));  // base text
        QCOMPARE(StyleFont(f.Edit(), 12), QByteArray("DejaVu Sans Mono")); // comment
        QCOMPARE(StyleSize(f.Edit(), 12), 12);
        QCOMPARE(StyleFont(f.Edit(), 0), QByteArray("Tahoma")); // keywords keep their own
    }
    EditorFixture next; // the next start
    QCOMPARE(QByteArray(next.Edit().GetDefaultCharFormat().szFaceName),
             QByteArray("DejaVu Sans Mono"));
    QCOMPARE(next.Edit().GetDefaultCharFormat().yHeight, 240);
    next.SetText("ax");
    QCOMPARE(StyleFont(next.Edit(), 0), QByteArray("DejaVu Sans Mono"));
}

// Recolouring a text of many kinds of words adds styles to the widget's table; the values
// written must still be the ones the dialog gave, not whatever lies where they were.
void SettingsTest::fontChangeOnAColouredTextStoresTheDialogsValues() {
    EditorFixture f;
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "start" + QByteArray::number(i) + ": mov ax,[bx+si+" + QByteArray::number(i) +
                "h] ; note\r  db 'text',0Dh,0Ah,'$'\r  int 21h\r";
    f.SetText(text);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CFontDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->m_pSize->setValue(12);
        dialog->accept();
    });
    f.view.OnCmdMsg(editor_ids::ID_VIEW_FONT, nullptr);
    QCOMPARE(AfxGetApp()->GetProfileInt("Font", "Height", 0), 240u);
    QCOMPARE(AfxGetApp()->GetProfileInt("Font", "Effects", 99), 0u);
    QCOMPARE(AfxGetApp()->GetProfileInt("Font", "Color", 99), 0u);
}

void SettingsTest::damagedFontSettingsFallBack_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("height");
    QTest::addColumn<unsigned>("effects");
    QTest::addColumn<QByteArray>("face");
    QTest::newRow("huge height") << "Height"
                                 << "1377362247" << 180 << 0u << QByteArray("Tahoma");
    QTest::newRow("zero height") << "Height"
                                 << "0" << 180 << 0u << QByteArray("Tahoma");
    QTest::newRow("73 points") << "Height"
                               << "1460" << 180 << 0u << QByteArray("Tahoma");
    QTest::newRow("72 points") << "Height"
                               << "1440" << 1440 << 0u << QByteArray("Tahoma");
    QTest::newRow("unknown effect") << "Effects"
                                    << "-1909488616" << 180 << 0u << QByteArray("Tahoma");
    QTest::newRow("bold") << "Effects"
                          << "1" << 180 << 1u << QByteArray("Tahoma");
    QTest::newRow("missing face") << "Font Name"
                                  << "No Such Face 42" << 180 << 0u << QByteArray("Tahoma");
}

void SettingsTest::damagedFontSettingsFallBack() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(int, height);
    QFETCH(unsigned, effects);
    QFETCH(QByteArray, face);
    AfxGetApp()->WriteProfileInt("Font", "Height", 180);
    AfxGetApp()->WriteProfileInt("Font", "Effects", 0);
    AfxGetApp()->WriteProfileString("Font", "Font Name", "Tahoma");
    if (key == QLatin1String("Font Name"))
        AfxGetApp()->WriteProfileString("Font", key, stored);
    else
        AfxGetApp()->WriteProfileInt("Font", key, static_cast<int>(stored.toLongLong()));
    EditorFixture f;
    const CHARFORMAT& format = f.Edit().GetDefaultCharFormat();
    QCOMPARE(format.yHeight, height);
    QCOMPARE(format.dwEffects, effects);
    QCOMPARE(QByteArray(format.szFaceName), face);
}

void SettingsTest::fontColourIsStoredButColoursStay() {
    EditorFixture f;
    f.SetText("mov ax,bx");
    CHARFORMAT red = f.Edit().GetDefaultCharFormat();
    // RGB keeps red in the lowest byte, so pure red is stored as 255.
    red.crTextColor = RGB(255, 0, 0);
    f.view.ApplyFont(red);
    QCOMPARE(AfxGetApp()->GetProfileInt("Font", "Color", 0), 255u);
    // Position 0 lies in the keyword "mov", which stays blue, and position 5 in the base text
    // "ax", which stays black.
    QCOMPARE(f.Edit().GetCharFormatAt(0).crTextColor, RGB(0, 0, 255));
    QCOMPARE(f.Edit().GetCharFormatAt(5).crTextColor, RGB(0, 0, 0));
}

void SettingsTest::wrapTogglePersistsOnlyAtExit() {
    {
        EditorFixture f;
        f.view.OnCmdMsg(editor_ids::ID_EDIT_AUTOWRAP, nullptr); // Ctrl+W
        QCOMPARE(f.Edit().wrapMode(), QsciScintilla::WrapNone);
        CCmdUI ui(editor_ids::ID_EDIT_AUTOWRAP);
        f.view.OnCmdMsg(editor_ids::ID_EDIT_AUTOWRAP, &ui);
        QCOMPARE(ui.m_nCheck, 0);
        QCOMPARE(AfxGetApp()->GetProfileInt("Settings", "AutoWrap", 7), 1u); // nothing stored yet
        f.view.OnInitialUpdate(); // New or Open restores the stored state
        QCOMPARE(f.Edit().wrapMode(), QsciScintilla::WrapWord);
        f.view.OnCmdMsg(editor_ids::ID_EDIT_AUTOWRAP, nullptr);
    } // quitting with wrap off
    QCOMPARE(AfxGetApp()->GetProfileInt("Settings", "AutoWrap", 7), 0u);
    EditorFixture next;
    QCOMPARE(next.Edit().wrapMode(), QsciScintilla::WrapNone);
    next.view.OnCmdMsg(editor_ids::ID_EDIT_AUTOWRAP, nullptr);
}

// The flags after the search text are down, match case and whole word. The first line is nine
// bytes with its \r, which puts the second "mov" at 9.
void SettingsTest::findNextWalksForwardWithoutWrapping() {
    EditorFixture f;
    f.SetText("mov ax,1\rmov bx,2\rnop");
    f.Caret(0);
    QVERIFY(f.view.OnFindNext("mov", true, false, false));
    QCOMPARE(Sel(f), std::make_pair(0, 3));
    QVERIFY(f.view.OnFindNext("mov", true, false, false));
    QCOMPARE(Sel(f), std::make_pair(9, 12));
    // The end reached: asked whether to go on from the start, and told No.
    QVERIFY(!f.view.OnFindNext("mov", true, false, false));
    QCOMPARE(m_messages, QStringList{kAtEnd});
    QCOMPARE(Sel(f), std::make_pair(9, 12));
    f.Caret(0);
    QVERIFY(!f.view.OnFindNext("MOV", true, true, false)); // match case
    QCOMPARE(m_messages.last(), kNotFound); // the whole text searched: nothing to ask
    f.SetText("max ax");
    QVERIFY(f.view.OnFindNext("ax", true, false, true)); // whole word skips max
    QCOMPARE(Sel(f), std::make_pair(4, 6));
}

// A search goes down from the end of the selection and up from its start. The question is asked
// only if part of the text was left out, so a search from the very start or the very end (21)
// reports "not found" at once.
void SettingsTest::findBothWays_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("wrapYes");
    QTest::addColumn<QString>("find");
    QTest::addColumn<int>("foundStart"); // -1: nothing selected anew
    QTest::addColumn<QStringList>("messages");
    const QByteArray two = "mov ax,1\rmov bx,2\rnop"; // mov at 0 and at 9
    QTest::newRow("down from the caret")
        << two << 4 << 4 << true << false << "mov" << 9 << QStringList{};
    QTest::newRow("down skips the selection")
        << two << 0 << 3 << true << false << "mov" << 9 << QStringList{};
    QTest::newRow("up from the caret")
        << two << 14 << 14 << false << false << "mov" << 9 << QStringList{};
    QTest::newRow("up skips the selection")
        << two << 9 << 12 << false << false << "mov" << 0 << QStringList{};
    // Going up, a match may end exactly at the caret: 9 to 12 is found from 12.
    QTest::newRow("up, match ending at the caret")
        << two << 12 << 12 << false << false << "mov" << 9 << QStringList{};
    QTest::newRow("end reached, No")
        << two << 9 << 12 << true << false << "mov" << -1 << QStringList{kAtEnd};
    QTest::newRow("end reached, Yes wraps")
        << two << 9 << 12 << true << true << "mov" << 0 << QStringList{kAtEnd};
    QTest::newRow("start reached, No")
        << two << 0 << 3 << false << false << "mov" << -1 << QStringList{kAtStart};
    QTest::newRow("start reached, Yes wraps")
        << two << 0 << 3 << false << true << "mov" << 9 << QStringList{kAtStart};
    // Two messages are expected: the question, answered Yes, and then the report that the rest of
    // the text has no match either.
    QTest::newRow("wrapped and still nothing")
        << two << 5 << 5 << true << true << "int" << -1 << QStringList{kAtEnd, kNotFound};
    QTest::newRow("up, wrapped and still nothing")
        << two << 5 << 5 << false << true << "int" << -1 << QStringList{kAtStart, kNotFound};
    QTest::newRow("down from the very start: no question")
        << two << 0 << 0 << true << true << "int" << -1 << QStringList{kNotFound};
    QTest::newRow("up from the very end: no question")
        << two << 21 << 21 << false << true << "int" << -1 << QStringList{kNotFound};
    QTest::newRow("up, whole word")
        << QByteArray("ax max ax") << 9 << 9 << false << false << "ax" << 7 << QStringList{};
    // Going up from 7, the "ax" inside "max" at 4 comes first and is passed over for the one at 0.
    QTest::newRow("up, whole word skips max")
        << QByteArray("ax max ax") << 7 << 9 << false << false << "ax" << 0 << QStringList{};
}

void SettingsTest::findBothWays() {
    QFETCH(QByteArray, text);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(bool, down);
    QFETCH(bool, wrapYes);
    QFETCH(QString, find);
    QFETCH(int, foundStart);
    QFETCH(QStringList, messages);
    m_wrapAnswer = wrapYes ? PromptAnswer::Yes : PromptAnswer::No;
    EditorFixture f;
    f.SetText(text);
    f.Edit().SetSel(selStart, selEnd);
    // Match case is off and whole word is on for all rows, including those whose names do not
    // mention it.
    const bool found = f.view.OnFindNext(find, down, false, true);
    QCOMPARE(found, foundStart >= 0);
    if (foundStart >= 0)
        QCOMPARE(Sel(f), std::make_pair(foundStart, foundStart + int(find.size())));
    else
        QCOMPARE(Sel(f), std::make_pair(selStart, selEnd)); // the selection stays
    QCOMPARE(m_messages, messages);
}

// The dialog's 向上 is honoured: real clicks on the radio button and on Find Next.
void SettingsTest::findDialogHonoursUp() {
    EditorFixture f;
    f.SetText("int 21h\rint 21h\rint 21h");
    f.Caret(f.Edit().GetTextLength());
    f.view.OnCmdMsg(editor_ids::ID_EDIT_FIND, nullptr);
    CFindReplaceDlg* dialog = f.view.FindReplaceDialog();
    QTest::keyClicks(dialog->m_pFindEdit, "int");
    QTest::mouseClick(dialog->m_pUp, Qt::LeftButton);
    QVERIFY(dialog->m_pUp->isChecked());
    QTest::mouseClick(dialog->m_pFindNext, Qt::LeftButton);
    QCOMPARE(Sel(f), std::make_pair(16, 19));
    QTest::mouseClick(dialog->m_pFindNext, Qt::LeftButton);
    QCOMPARE(Sel(f), std::make_pair(8, 11));
    QTest::mouseClick(dialog->m_pFindNext, Qt::LeftButton);
    QCOMPARE(Sel(f), std::make_pair(0, 3));
    m_wrapAnswer = PromptAnswer::Yes;
    QTest::mouseClick(dialog->m_pFindNext, Qt::LeftButton); // asks, then goes on from the end
    QCOMPARE(Sel(f), std::make_pair(16, 19));
    QCOMPARE(m_messages, QStringList{kAtStart});
    QTest::mouseClick(dialog->m_pDown, Qt::LeftButton);
    QTest::mouseClick(dialog->m_pFindNext, Qt::LeftButton);
    QCOMPARE(m_messages, (QStringList{kAtStart, kAtEnd}));
    QCOMPARE(Sel(f), std::make_pair(0, 3));
}

void SettingsTest::findDialogDrivesSearch() {
    EditorFixture f;
    f.SetText("int 21h\rint 21h");
    f.Caret(0);
    f.view.OnCmdMsg(editor_ids::ID_EDIT_FIND, nullptr); // Ctrl+F
    CFindReplaceDlg* dialog = f.view.FindReplaceDialog();
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QTest::keyClicks(dialog->m_pFindEdit, "21h");
    QTest::mouseClick(dialog->m_pFindNext, Qt::LeftButton);
    QCOMPARE(Sel(f), std::make_pair(4, 7));
    QTest::mouseClick(dialog->m_pFindNext, Qt::LeftButton);
    QCOMPARE(Sel(f), std::make_pair(12, 15));
    f.view.OnCmdMsg(editor_ids::ID_EDIT_REPLACE,
                    nullptr); // Ctrl+R: the replace dialog, seeded from the selection
    dialog = f.view.FindReplaceDialog();
    QVERIFY(dialog->IsReplace());
    QCOMPARE(dialog->m_pFindEdit->text(), QStringLiteral("21h"));
    f.Caret(0);
    QTest::keyClicks(dialog->m_pReplaceEdit, "10h");
    QTest::mouseClick(dialog->m_pReplaceAll, Qt::LeftButton);
    QCOMPARE(f.Text(), QByteArray("int 10h\rint 10h"));
}

void SettingsTest::replaceAllCases_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("with");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<QByteArray>("expected");
    // The replacement contains the search text, so this row also shows that inserted text is not
    // searched again: "eax" does not become "eeax".
    QTest::newRow("ax to eax") << QByteArray("mov ax,1\radd ax,ax") << 0 << "ax"
                               << "eax" << false << QByteArray("mov eax,1\radd eax,eax");
    QTest::newRow("from the caret") << QByteArray("ax ax ax") << 3 << "ax"
                                    << "bx" << false << QByteArray("ax bx bx");
    QTest::newRow("whole word") << QByteArray("max ax") << 0 << "ax"
                                << "bx" << true << QByteArray("max bx");
    // The replacement is longer in bytes (6 for 3), so the second match moves from byte 6 to 9
    // once the first is replaced.
    QTest::newRow("chinese") << QStringLiteral("; 中 中").toUtf8() << 0 << QStringLiteral("中")
                             << QStringLiteral("文字") << false
                             << QStringLiteral("; 文字 文字").toUtf8();
}

void SettingsTest::replaceAllCases() {
    QFETCH(QByteArray, text);
    QFETCH(int, caret);
    QFETCH(QString, find);
    QFETCH(QString, with);
    QFETCH(bool, wholeWord);
    QFETCH(QByteArray, expected);
    EditorFixture f;
    f.SetText(text);
    f.Caret(caret);
    f.doc.SetModifiedFlag(false);
    f.view.OnReplaceAll(find, with, false, wholeWord);
    QCOMPARE(f.Text(), expected);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(f.doc.IsModified());
    f.view.OnCmdMsg(editor_ids::ID_EDIT_UNDO, nullptr); // one undo takes it all back
    QCOMPARE(f.Text(), text);
    f.Caret(f.Edit().GetTextLength());
    f.view.OnReplaceAll(find, with, false, wholeWord);
    QCOMPARE(m_messages, QStringList{kNotFound});
}

void SettingsTest::replaceFindsThenReplacesAndUndoes() {
    EditorFixture f;
    f.SetText("ax bx ax");
    f.Edit().SetSel(0, 2);
    f.view.OnReplaceSel("ax", true, false, false, "cx"); // the next one after the selection
    QCOMPARE(f.Text(), QByteArray("ax bx cx"));
    f.Edit().SetSel(3, 5);
    // None left, and no going on from the start: the selection is replaced.
    f.view.OnReplaceSel("ax", true, false, false, "dx");
    QCOMPARE(m_messages, QStringList{kAtEnd});
    QCOMPARE(f.Text(), QByteArray("ax dx cx"));
    f.view.OnCmdMsg(editor_ids::ID_EDIT_UNDO, nullptr);
    QCOMPARE(f.Text(), QByteArray("ax bx cx"));
    m_wrapAnswer = PromptAnswer::Yes; // going on from the start finds the first one
    f.Edit().SetSel(6, 8);
    f.view.OnReplaceSel("cx", true, false, false, "si");
    QCOMPARE(f.Text(), QByteArray("ax bx si"));
    f.Edit().SetSel(6, 8);
    f.view.OnReplaceSel("ax", true, false, false, "di");
    QCOMPARE(f.Text(), QByteArray("di bx si"));
}

// The replaced words and, after Undo and Redo, the restored ones take the colours a fresh
// colouring of the same text gives, on every line, not only on the caret's; word wrap
// stays on throughout.
void SettingsTest::replaceAllAndItsUndoColourEveryLine() {
    QByteArray text;
    for (int i = 0; i < 40; ++i) text += "\tfoo ax,1 ; note\r";
    QByteArray replaced = text;
    replaced.replace("foo", "mov");
    auto colours = [](CRichEditCtrl& edit) {
        std::vector<COLORREF> all;
        for (int pos = 0; pos < edit.GetTextLength(); ++pos)
            all.push_back(edit.GetCharFormatAt(pos).crTextColor);
        return all;
    };
    std::vector<COLORREF> expectedBefore, expectedAfter;
    {
        EditorFixture fresh;
        fresh.SetText(text);
        expectedBefore = colours(fresh.Edit());
        fresh.SetText(replaced);
        expectedAfter = colours(fresh.Edit());
    }
    QVERIFY(expectedBefore != expectedAfter);

    EditorFixture f;
    f.SetText(text);
    CRichEditCtrl& edit = f.Edit();
    auto wrapMode = [&] { return edit.SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE); };
    QVERIFY(wrapMode() != QsciScintillaBase::SC_WRAP_NONE);
    f.Caret(0);
    f.view.OnReplaceAll("foo", "mov", false, true);
    QCOMPARE(f.Text(), replaced);
    QVERIFY(colours(edit) == expectedAfter);
    QVERIFY(wrapMode() != QsciScintillaBase::SC_WRAP_NONE);
    f.view.OnCmdMsg(editor_ids::ID_EDIT_UNDO, nullptr);
    QCOMPARE(f.Text(), text);
    QVERIFY(colours(edit) == expectedBefore);
    f.view.OnCmdMsg(editor_ids::ID_EDIT_REDO, nullptr);
    QCOMPARE(f.Text(), replaced);
    QVERIFY(colours(edit) == expectedAfter);
    QVERIFY(wrapMode() != QsciScintillaBase::SC_WRAP_NONE);
}

void SettingsTest::commandPromptOpensInDocumentFolder() {
    qputenv("TERMINAL", "sh");
    QString program, folder;
    SetTerminalStarter([&](const QString& p, const QString& d) {
        program = p;
        folder = d;
        return true;
    });
    EditorFixture f;
    CCmdUI ui(editor_ids::ID_VIEW_CMDPROMPT);
    f.view.OnCmdMsg(editor_ids::ID_VIEW_CMDPROMPT, &ui);
    QVERIFY(!ui.m_bEnabled);
    f.view.OnCmdMsg(editor_ids::ID_VIEW_CMDPROMPT, nullptr);
    QVERIFY(program.isEmpty());
    f.doc.SetPathName("/work/src/hello.asm", false);
    f.view.OnCmdMsg(editor_ids::ID_VIEW_CMDPROMPT, &ui);
    QVERIFY(ui.m_bEnabled);
    f.view.OnCmdMsg(editor_ids::ID_VIEW_CMDPROMPT, nullptr);
    QCOMPARE(folder, QStringLiteral("/work/src"));
    QVERIFY2(program.endsWith("/sh"), qPrintable(program));
}

void SettingsTest::longFaceNameIsCutAtACharacter() {
    // Eleven characters of three bytes each; the record holds 31 bytes.
    CHARFORMAT format;
    format.SetFaceName(QStringLiteral("一二三四五六七八九十百").toStdString());
    const std::string_view face = format.FaceName();
    QCOMPARE(QString::fromUtf8(face.data(), qsizetype(face.size())),
             QStringLiteral("一二三四五六七八九十"));
}

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
