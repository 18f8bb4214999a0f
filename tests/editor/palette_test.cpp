// The editor on a dark desktop theme: it paints its own light colours, so the paper
// behind and beside the text, both margins and the caret all stay as on a light desktop,
// whether the dark palette was there before the editor or came while it was shown.
#include "editor_fixture.h"
#include "support/qt_wait.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyleFactory>

namespace {
QPalette DarkPalette() {
    QPalette dark;
    const QColor grey(53, 53, 53), base(35, 35, 35), light(220, 220, 220);
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase,
                      QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow})
        dark.setColor(role, grey);
    dark.setColor(QPalette::Base, base);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                      QPalette::BrightText, QPalette::Light})
        dark.setColor(role, light);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    return dark;
}

bool IsLight(QRgb pixel) {
    return qRed(pixel) >= 0xE0 && qGreen(pixel) >= 0xE0 && qBlue(pixel) >= 0xE0;
}
} // namespace

class PaletteTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create("Fusion")); }
    void cleanup() { QApplication::setPalette(QPalette()); }

    void aDarkPaletteLeavesTheEditorLight_data() {
        QTest::addColumn<bool>("darkFirst"); // the palette before the editor, or after
        QTest::newRow("dark desktop at start") << true;
        QTest::newRow("theme turned dark while shown") << false;
    }

    void aDarkPaletteLeavesTheEditorLight() {
        QFETCH(bool, darkFirst);
        if (darkFirst) QApplication::setPalette(DarkPalette());
        EditorFixture f;
        if (!darkFirst) QApplication::setPalette(DarkPalette());
        CRichEditCtrl& edit = f.Edit();
        f.SetText("mov ax,bx\r\rnop\r");
        edit.ShowLineNumbers(true);
        edit.ErrorMarks().Set({{2, true}}); // the mark margin shows, with one red mark
        edit.SendScintilla(QsciScintillaBase::SCI_SETCARETPERIOD, 0UL); // no blinking
        f.Caret(10);                                                    // the empty second line
        QCoreApplication::processEvents();

        const QImage shot = f.Port()->grab().toImage();
        auto x = [&](int pos) {
            return int(edit.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL,
                                          static_cast<long>(pos)));
        };
        auto y = [&](int pos) {
            return int(edit.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL,
                                          static_cast<long>(pos)));
        };
        const int rowHeight = int(edit.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
        const int numbersWidth = edit.LineNumberMarginWidth();
        QVERIFY(numbersWidth > 0);
        const int markLeft = numbersWidth;
        const int textLeft = x(0);
        QVERIFY(textLeft > markLeft);

        struct Sample {
            const char* what;
            QPoint at;
        };
        const int middleOf1 = y(0) + rowHeight / 2;
        const Sample light[] = {
            {"paper behind a line's text, between two words", {x(3) + 1, y(0) + 1}},
            {"paper after a line's text", {x(9) + 40, middleOf1}},
            {"paper below the last line", {textLeft + 20, shot.height() - 3}},
            {"line-number margin", {1, middleOf1}},
            {"mark margin beside an unmarked line", {markLeft + 3, middleOf1}},
            {"mark margin below the text", {markLeft + 3, shot.height() - 3}},
        };
        for (const Sample& sample : light) {
            const QRgb pixel = shot.pixel(sample.at);
            QVERIFY2(IsLight(pixel), qPrintable(QStringLiteral("%1: #%2")
                                                    .arg(sample.what)
                                                    .arg(pixel & 0xFFFFFF, 6, 16, QChar('0'))));
        }
        // The margins are one light grey, set off from the white paper.
        QCOMPARE(shot.pixel(1, middleOf1), shot.pixel(markLeft + 3, middleOf1));
        QCOMPARE(shot.pixel(x(9) + 40, middleOf1) & 0xFFFFFF, 0xFFFFFFu);

        // The caret on the empty line is dark on the white paper.
        const int caretX = x(10), caretY = y(10) + rowHeight / 2;
        bool caretSeen = false;
        for (int dx = -1; dx <= 2; ++dx)
            if (qGray(shot.pixel(caretX + dx, caretY)) < 0x60) caretSeen = true;
        QVERIFY2(caretSeen, "no dark caret on the empty line");

        // A selection is light too, with the colouring's text readable on it.
        edit.SetSel(0, 3);
        QCoreApplication::processEvents();
        const QImage selected = f.Port()->grab().toImage();
        const QRgb back = selected.pixel(x(1), y(0) + 1);
        QVERIFY2(qGray(back) >= 0xB0, qPrintable(QString::number(back & 0xFFFFFF, 16)));
    }
};

QTEST_MAIN(PaletteTest)
#include "palette_test.moc"
