// Files through the editor: encodings kept, line breaks unified, non-text refused.

#include "editor_fixture.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {
QByteArray Gb18030(const QString& text) {
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}
} // namespace

class CodecTest : public QObject {
    Q_OBJECT
private slots:
    void roundTripIsByteIdentical_data();
    void roundTripIsByteIdentical();
    void lineBreaksBecomeCrLf();
    void otherCodePageKeepsTypedCharacters();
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
