// The editor's font and word-wrap settings, find and replace, and the command prompt.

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
#include <QSpinBox>
#include <QTimer>

namespace {
const QString kNotFound = QStringLiteral("没有找到你提供的字符串！");

QByteArray StyleFont(CRichEditCtrl& edit, int pos) {
    const long style =
        edit.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos));
    char face[64] = {};
    edit.SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, static_cast<unsigned long>(style),
                       face);
    return face;
}
int StyleSize(CRichEditCtrl& edit, int pos) {
    const long style =
        edit.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos));
    return int(
        edit.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, static_cast<unsigned long>(style)));
}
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
    void fontColourIsStoredButColoursStay();
    void wrapTogglePersistsOnlyAtExit();
    void findNextWalksForwardWithoutWrapping();
    void findDialogDrivesSearch();
    void replaceAllCases_data();
    void replaceAllCases();
    void replaceFindsThenReplacesAndUndoes();
    void commandPromptOpensInDocumentFolder();
    void longFaceNameIsCutAtACharacter();

private:
    QStringList m_messages;
};

void SettingsTest::init() {
    m_messages.clear();
    TheDocumentPrompts().messageBox = [this](const QString& text, PromptButtons) {
        m_messages << text;
        return PromptAnswer::Ok;
    };
}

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
    CCmdUI ui(32781);
    QVERIFY(f.view.OnCmdMsg(32781, &ui));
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
            dialog->m_pFace->setEditText(QStringLiteral("Courier New"));
            dialog->m_pSize->setValue(12);
            dialog->accept();
        });
        f.view.OnCmdMsg(32791, nullptr);
        QCOMPARE(AfxGetApp()->GetProfileInt("Font", "Height", 0), 240u);
        QCOMPARE(AfxGetApp()->GetProfileString("Font", "Font Name"), QStringLiteral("Courier New"));
        QCOMPARE(f.CaretPos(), 0);
        QCOMPARE(StyleFont(f.Edit(), 5), QByteArray("Courier New"));  // base text
        QCOMPARE(StyleFont(f.Edit(), 12), QByteArray("Courier New")); // comment
        QCOMPARE(StyleSize(f.Edit(), 12), 12);
        QCOMPARE(StyleFont(f.Edit(), 0), QByteArray("Tahoma")); // keywords keep their own
    }
    EditorFixture next; // the next start
    QCOMPARE(QByteArray(next.Edit().GetDefaultCharFormat().szFaceName), QByteArray("Courier New"));
    QCOMPARE(next.Edit().GetDefaultCharFormat().yHeight, 240);
    next.SetText("ax");
    QCOMPARE(StyleFont(next.Edit(), 0), QByteArray("Courier New"));
}

void SettingsTest::fontColourIsStoredButColoursStay() {
    EditorFixture f;
    f.SetText("mov ax,bx");
    CHARFORMAT red = f.Edit().GetDefaultCharFormat();
    red.crTextColor = RGB(255, 0, 0);
    f.view.ApplyFont(red);
    QCOMPARE(AfxGetApp()->GetProfileInt("Font", "Color", 0), 255u);
    QCOMPARE(f.Edit().GetCharFormatAt(0).crTextColor, RGB(0, 0, 255));
    QCOMPARE(f.Edit().GetCharFormatAt(5).crTextColor, RGB(0, 0, 0));
}

void SettingsTest::wrapTogglePersistsOnlyAtExit() {
    {
        EditorFixture f;
        f.view.OnCmdMsg(32781, nullptr); // Ctrl+W
        QCOMPARE(f.Edit().wrapMode(), QsciScintilla::WrapNone);
        CCmdUI ui(32781);
        f.view.OnCmdMsg(32781, &ui);
        QCOMPARE(ui.m_nCheck, 0);
        QCOMPARE(AfxGetApp()->GetProfileInt("Settings", "AutoWrap", 7), 1u); // nothing stored yet
        f.view.OnInitialUpdate(); // New or Open restores the stored state
        QCOMPARE(f.Edit().wrapMode(), QsciScintilla::WrapWord);
        f.view.OnCmdMsg(32781, nullptr);
    } // quitting with wrap off
    QCOMPARE(AfxGetApp()->GetProfileInt("Settings", "AutoWrap", 7), 0u);
    EditorFixture next;
    QCOMPARE(next.Edit().wrapMode(), QsciScintilla::WrapNone);
    next.view.OnCmdMsg(32781, nullptr);
}

void SettingsTest::findNextWalksForwardWithoutWrapping() {
    EditorFixture f;
    f.SetText("mov ax,1\rmov bx,2\rnop");
    f.Caret(0);
    QVERIFY(f.view.OnFindNext("mov", true, false, false));
    QCOMPARE(Sel(f), std::make_pair(0, 3));
    QVERIFY(f.view.OnFindNext("mov", true, false, false));
    QCOMPARE(Sel(f), std::make_pair(9, 12));
    QVERIFY(!f.view.OnFindNext("mov", true, false, false));
    QCOMPARE(m_messages, QStringList{kNotFound});
    QCOMPARE(Sel(f), std::make_pair(9, 12));
    f.Caret(14); // after the last occurrence: no wrap-around
    QVERIFY(!f.view.OnFindNext("mov", false, false, false));
    QCOMPARE(m_messages.size(), 2);
    f.Caret(0);
    QVERIFY(!f.view.OnFindNext("MOV", true, true, false)); // match case
    f.SetText("max ax");
    QVERIFY(f.view.OnFindNext("ax", true, false, true)); // whole word skips max
    QCOMPARE(Sel(f), std::make_pair(4, 6));
}

void SettingsTest::findDialogDrivesSearch() {
    EditorFixture f;
    f.SetText("int 21h\rint 21h");
    f.Caret(0);
    f.view.OnCmdMsg(57636, nullptr); // Ctrl+F
    CFindReplaceDlg* dialog = f.view.FindReplaceDialog();
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QTest::keyClicks(dialog->m_pFindEdit, "21h");
    QTest::mouseClick(dialog->m_pFindNext, Qt::LeftButton);
    QCOMPARE(Sel(f), std::make_pair(4, 7));
    QTest::mouseClick(dialog->m_pFindNext, Qt::LeftButton);
    QCOMPARE(Sel(f), std::make_pair(12, 15));
    f.view.OnCmdMsg(57641, nullptr); // Ctrl+R: the replace dialog, seeded from the selection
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
    QTest::newRow("ax to eax") << QByteArray("mov ax,1\radd ax,ax") << 0 << "ax"
                               << "eax" << false << QByteArray("mov eax,1\radd eax,eax");
    QTest::newRow("from the caret") << QByteArray("ax ax ax") << 3 << "ax"
                                    << "bx" << false << QByteArray("ax bx bx");
    QTest::newRow("whole word") << QByteArray("max ax") << 0 << "ax"
                                << "bx" << true << QByteArray("max bx");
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
    f.view.OnCmdMsg(57643, nullptr); // one undo takes it all back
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
    f.view.OnReplaceSel("ax", true, false, false, "dx"); // none left: the selection is replaced
    QCOMPARE(m_messages, QStringList{kNotFound});
    QCOMPARE(f.Text(), QByteArray("ax dx cx"));
    f.view.OnCmdMsg(57643, nullptr);
    QCOMPARE(f.Text(), QByteArray("ax bx cx"));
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
    CCmdUI ui(32792);
    f.view.OnCmdMsg(32792, &ui);
    QVERIFY(!ui.m_bEnabled);
    f.view.OnCmdMsg(32792, nullptr);
    QVERIFY(program.isEmpty());
    f.doc.SetPathName("/work/src/hello.asm", false);
    f.view.OnCmdMsg(32792, &ui);
    QVERIFY(ui.m_bEnabled);
    f.view.OnCmdMsg(32792, nullptr);
    QCOMPARE(folder, QStringLiteral("/work/src"));
    QVERIFY2(program.endsWith("/sh"), qPrintable(program));
}

void SettingsTest::longFaceNameIsCutAtACharacter() {
    const QString stored = AfxGetApp()->GetProfileString("Font", "Font Name", "Tahoma");
    // Eleven characters of three bytes each; the record holds 31 bytes.
    AfxGetApp()->WriteProfileString("Font", "Font Name", QStringLiteral("一二三四五六七八九十百"));
    {
        EditorFixture f;
        const std::string_view face = f.Edit().GetDefaultCharFormat().FaceName();
        QCOMPARE(QString::fromUtf8(face.data(), qsizetype(face.size())),
                 QStringLiteral("一二三四五六七八九十"));
    }
    AfxGetApp()->WriteProfileString("Font", "Font Name", stored);
}

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
