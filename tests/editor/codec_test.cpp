// Files through the editor: encodings kept, line breaks unified, non-text refused.

#include "editor_fixture.h"
#include "platform/standard_ids.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>

namespace {
QByteArray Gb18030(const QString& text) {
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}
struct SeenQuestion {
    bool shown = false;
    QString text;
    QStringList buttons;
};

// Answers the next message box with a real click on the button labelled `answer`.
void AnswerQuestion(const QString& answer, SeenQuestion* seen) {
    QTimer::singleShot(0, [answer, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen->shown = true;
        seen->text = box->text();
        QPushButton* chosen = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            seen->buttons << b->text();
            if (b->text() == answer) chosen = qobject_cast<QPushButton*>(b);
        }
        QVERIFY2(chosen, qPrintable(seen->buttons.join(',')));
        QTest::mouseClick(chosen, Qt::LeftButton);
    });
}
} // namespace

class CodecTest : public QObject {
    Q_OBJECT
private slots:
    void roundTripIsByteIdentical_data();
    void roundTripIsByteIdentical();
    void lineBreaksBecomeCrLf();
    void otherCodePageKeepsTypedCharacters();
    void newCharactersInByteFileAreAskedAbout_data();
    void newCharactersInByteFileAreAskedAbout();
    void chineseCommentKeepsColoursInPlace();
};

void CodecTest::roundTripIsByteIdentical_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("widgetText");
    const QString text = QStringLiteral("; 你好，世界\r\nmsg db '汉字$'\r\n\tmov ax,bx ; 注释\r\n");
    const QByteArray utf8 = text.toUtf8();
    QTest::newRow("utf-8") << utf8 << QByteArray(utf8).replace("\r\n", "\r");
    QTest::newRow("utf-8 with bom")
        << QByteArray("\xEF\xBB\xBF") + utf8 << QByteArray(utf8).replace("\r\n", "\r");
    QTest::newRow("gb18030") << Gb18030(text) << QByteArray(utf8).replace("\r\n", "\r");
    QTest::newRow("ascii") << QByteArray("nop\r\nret\r\n") << QByteArray("nop\rret\r");
    // Code page 437 (a box corner, an e with acute accent before a blank): not GB18030.
    QTest::newRow("other code page")
        << QByteArray("; \xDA\xC4 caf\x82 ok\r\n\tret\r\n")
        << QString::fromLatin1("; \xDA\xC4 caf\x82 ok\r\tret\r").toUtf8();
}

void CodecTest::roundTripIsByteIdentical() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, widgetText);
    QTemporaryDir dir;
    const QString path = dir.filePath("a.asm");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    EditorFixture f;
    QVERIFY(f.view.LoadFile(path));
    QCOMPARE(f.Text(), widgetText);
    QVERIFY(f.view.SaveFile(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void CodecTest::lineBreaksBecomeCrLf() {
    const DecodedSource source = DecodeSourceFile("a\r\nb\rc\nd\n\re");
    QVERIFY(source.ok);
    QCOMPARE(source.text, QByteArray("a\rb\rc\rd\r\re"));
    QCOMPARE(EncodeSourceFile(source.text, source.encoding),
             QByteArray("a\r\nb\r\nc\r\nd\r\n\r\ne"));
    const DecodedSource binary = DecodeSourceFile(QByteArray("ab\0c", 4));
    QVERIFY(!binary.ok);
    QVERIFY(binary.notText);
}

void CodecTest::otherCodePageKeepsTypedCharacters() {
    const DecodedSource source = DecodeSourceFile("caf\xE9 \r\n");
    QCOMPARE(source.encoding, SourceEncoding::Latin1);
    QCOMPARE(EncodeSourceFile(source.text, source.encoding), QByteArray("caf\xE9 \r\n"));
    const QByteArray typed = source.text + QStringLiteral("; 中文").toUtf8();
    QCOMPARE(EncodeSourceFile(typed, source.encoding),
             QStringLiteral("caf\u00E9 \r\n; 中文").toUtf8()); // nothing lost
}

void CodecTest::newCharactersInByteFileAreAskedAbout_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("answer"); // "" when no question may come
    QTest::addColumn<bool>("gbkOffered");
    QTest::addColumn<QByteArray>("saved"); // file after the save; empty: untouched
    // A GBK file with one stray byte (0x80): read byte for byte.
    const QByteArray gbk = Gb18030(QStringLiteral("; 注释\r\n")) + "db 80h ; \x80\r\n";
    const QString asRead = QString::fromLatin1(gbk);
    QTest::newRow("Latin-1 character: no question")
        << QStringLiteral("\u00E9") << "" << false << QByteArray("\xE9") + gbk;
    QTest::newRow("Chinese, saved as GBK") << QStringLiteral("中") << QStringLiteral("保存为 GBK")
                                           << true << Gb18030(QStringLiteral("中")) + gbk;
    QTest::newRow("Chinese, saved as UTF-8")
        << QStringLiteral("中") << QStringLiteral("保存为 UTF-8") << true
        << (QStringLiteral("中") + asRead).toUtf8();
    QTest::newRow("Chinese, cancelled")
        << QStringLiteral("中") << QStringLiteral("取消") << true << QByteArray();
    // A character GBK lacks: only UTF-8 or cancel.
    QTest::newRow("emoji, UTF-8 only")
        << QStringLiteral("\U0001F600") << QStringLiteral("保存为 UTF-8") << false
        << (QStringLiteral("\U0001F600") + asRead).toUtf8();
}

void CodecTest::newCharactersInByteFileAreAskedAbout() {
    QFETCH(QString, typed);
    QFETCH(QString, answer);
    QFETCH(bool, gbkOffered);
    QFETCH(QByteArray, saved);
    const QByteArray original = Gb18030(QStringLiteral("; 注释\r\n")) + "db 80h ; \x80\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath("a.asm");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(original);
    file.close();
    EditorFixture f;
    QVERIFY(f.doc.OnOpenDocument(path));
    f.Caret(0);
    f.Edit().ReplaceSel(typed.toUtf8());
    QVERIFY(f.doc.IsModified());
    SeenQuestion seen;
    if (!answer.isEmpty()) AnswerQuestion(answer, &seen);
    f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE, nullptr);
    QCOMPARE(seen.shown, !answer.isEmpty());
    if (seen.shown) {
        QVERIFY2(seen.text.contains(QStringLiteral("其他的非 ASCII 字符也会改变")),
                 qPrintable(seen.text));
        QCOMPARE(seen.buttons.contains(QStringLiteral("保存为 GBK")), gbkOffered);
        QVERIFY(seen.buttons.contains(QStringLiteral("取消")));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved.isEmpty() ? original : saved);
    QCOMPARE(f.doc.IsModified(), saved.isEmpty());
    if (saved.isEmpty()) return;
    // The choice holds for the rest of the session: the next save asks nothing.
    f.Edit().ReplaceSel(" ");
    f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE, nullptr);
    QVERIFY(!f.doc.IsModified());
}

void CodecTest::chineseCommentKeepsColoursInPlace() {
    EditorFixture f;
    const QByteArray text = QStringLiteral("nop ;中文\rmov ax,bx").toUtf8();
    f.SetText(text);
    const int mov = int(text.indexOf("mov"));
    QCOMPARE(f.Edit().GetCharFormatAt(mov - 2).crTextColor, RGB(0, 170, 0));
    QCOMPARE(f.Edit().GetCharFormatAt(mov - 1).crTextColor, RGB(0, 0, 0));
    QCOMPARE(f.Edit().GetCharFormatAt(mov).crTextColor, RGB(0, 0, 255));
    QCOMPARE(f.Edit().GetCharFormatAt(mov + 3).crTextColor, RGB(0, 0, 0));
}

QTEST_MAIN(CodecTest)
#include "codec_test.moc"
