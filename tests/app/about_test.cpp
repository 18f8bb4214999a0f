// The About dialog: its texts, its layout in dialog units, and the two links that open
// through the desktop.
#include "app/about_dlg.h"
#include "app/artwork.h"
#include "app/hyperlink.h"
#include "platform/desktop_open.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

class AboutTest : public QObject {
    Q_OBJECT

    QStringList m_opened;

    static QLabel* StaticWithText(CAboutDlg& dialog, const QString& text) {
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text() == text) return label;
        return nullptr;
    }

private slots:
    void init() {
        m_opened.clear();
        TheDesktopOpener() = [this](const QString& target) { m_opened << target; };
    }
    void cleanup() { TheDesktopOpener() = nullptr; }

    void showsTheProductAndItsTexts() {
        CAboutDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QString("关于 Quill"));
        for (const char* text : {"Quill 1.01 版", "DOS汇编程序开发环境", "网站:", "联系:"})
            QVERIFY2(StaticWithText(dialog, QString::fromUtf8(text)), text);
        QVERIFY(StaticWithText(dialog, QString("程序:") + QString::fromUtf8(CAboutDlg::kAuthor)));
        QCOMPARE(dialog.m_okButton->text(), QString("确定"));
        QVERIFY(dialog.m_okButton->isDefault());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.m_okButton));
        // Laid out from dialog units: the OK button at (65, 68), 50 x 14.
        QCOMPARE(dialog.m_okButton->geometry(), dialog.MapDialogRect(65, 68, 50, 14));
        QCOMPARE(dialog.size(), dialog.MapDialogRect(0, 0, 192, 89).size());
        // The icon at (11, 10) in the size of icon 128 itself, whatever the font.
        auto* icon = dialog.findChild<QLabel*>("icon");
        QVERIFY(icon);
        QCOMPARE(icon->geometry(),
                 QRect(dialog.MapDialogRect(11, 10, 0, 0).topLeft(), QSize(32, 32)));
        QCOMPARE(icon->pixmap().toImage(), MainIconPixmap(32).toImage());
        QTest::keyClick(&dialog, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void dialogUnitsRoundToTheNearestPixel_data() {
        QTest::addColumn<QRect>("units");
        QTest::addColumn<int>("baseX");
        QTest::addColumn<int>("baseY");
        QTest::addColumn<QRect>("pixels");
        // The OK button (65, 68, 50, 14): 113.75, 119, 87.5 and 24.5 pixels.
        QTest::newRow("OK, base 7 x 14")
            << QRect(65, 68, 50, 14) << 7 << 14 << QRect(114, 119, 88, 25);
        QTest::newRow("OK, base 6 x 13")
            << QRect(65, 68, 50, 14) << 6 << 13 << QRect(98, 111, 75, 23);
        QTest::newRow("icon, base 8 x 16")
            << QRect(11, 10, 20, 20) << 8 << 16 << QRect(22, 20, 40, 40);
        QTest::newRow("whole dialog, base 7 x 14")
            << QRect(0, 0, 192, 89) << 7 << 14 << QRect(0, 0, 336, 156);
    }

    void dialogUnitsRoundToTheNearestPixel() {
        QFETCH(QRect, units);
        QFETCH(int, baseX);
        QFETCH(int, baseY);
        QFETCH(QRect, pixels);
        QCOMPARE(MapDialogUnits(units, baseX, baseY), pixels);
    }

    void linksOpenTheirTargetsThroughTheDesktop() {
        CAboutDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.m_mailLink, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseClick(dialog.m_webLink, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(m_opened, (QStringList{QString("mailto:") + CAboutDlg::kMailAddress,
                                        QString(CAboutDlg::kWebAddress)}));
        QTest::mouseClick(StaticWithText(dialog, "网站:"), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(m_opened.size(), 2);
    }

    // Without a test opener the desktop's xdg-open gets the target as its one argument;
    // what it prints, and a missing xdg-open, stay silent.
    void theDesktopOpensThroughXdgOpenQuietly_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("target");
        QTest::newRow("mail") << true << "mailto:me@example.org";
        QTest::newRow("shell characters") << true << "https://example.org/a b;$(id)`x`";
        QTest::newRow("no xdg-open") << false << "https://example.org/";
    }

    void theDesktopOpensThroughXdgOpenQuietly() {
        QFETCH(bool, present);
        QFETCH(QString, target);
        TheDesktopOpener() = nullptr;
        QTemporaryDir tools;
        const QString marks = tools.filePath("marks");
        if (present) {
            QFile script(tools.filePath("xdg-open"));
            QVERIFY(script.open(QIODevice::WriteOnly));
            // Shell built-ins only: the search path holds nothing else. The last thing it
            // makes is <marks>.ended: once that is there, it has written all it writes.
            script.write(QString("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '%1'\necho noise\n"
                                 "echo noise >&2\n: > '%1.ended'\nexit 3\n")
                             .arg(marks)
                             .toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", tools.path().toUtf8());
        QTemporaryFile captured;
        QVERIFY(captured.open());
        std::fflush(stdout);
        std::fflush(stderr);
        const int savedOut = dup(1), savedErr = dup(2);
        dup2(captured.handle(), 1);
        dup2(captured.handle(), 2);
        DesktopOpen(target);
        // No checks until the output is back: a failure's message would go to the file.
        // Without xdg-open the start fails at once, and nothing runs that could print.
        const QDeadlineTimer limit(5000);
        while (present && !limit.hasExpired() && !QFile::exists(marks + ".ended")) QTest::qWait(1);
        dup2(savedOut, 1);
        dup2(savedErr, 2);
        close(savedOut);
        close(savedErr);
        qputenv("PATH", oldPath);
        QFile marksFile(marks);
        QCOMPARE(marksFile.open(QIODevice::ReadOnly), present);
        if (present) QCOMPARE(QString::fromUtf8(marksFile.readAll()), "1|" + target + "|");
        captured.seek(0);
        QCOMPARE(captured.readAll(), QByteArray());
    }

    void aTextWithAnAtSignIsAMailAddress_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        QTest::newRow("mail") << "me@example.org"
                              << "mailto:me@example.org";
        QTest::newRow("web") << "https://example.org/"
                             << "https://example.org/";
        QTest::newRow("web with @") << "https://u@example.org/"
                                    << "mailto:https://u@example.org/";
    }

    void aTextWithAnAtSignIsAMailAddress() {
        QFETCH(QString, text);
        QFETCH(QString, target);
        CHyperLink link;
        link.setText(text);
        link.resize(200, 20);
        link.show();
        QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(m_opened.isEmpty()); // not a link until enabled
        link.EnableLink(true);
        QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(m_opened, QStringList{target});
    }

    void linksAreBlueUnderlinedWithTheHandCursor() {
        CAboutDlg dialog;
        for (CHyperLink* link : {dialog.m_mailLink, dialog.m_webLink}) {
            QVERIFY(link->IsLinkEnabled());
            QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
            QVERIFY(link->font().underline());
            // The default GUI font, not the dialog's; over the 3-D face colour.
            QCOMPARE(link->font().family(),
                     QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
            QVERIFY(link->autoFillBackground());
            QCOMPARE(link->palette().color(QPalette::Window),
                     dialog.palette().color(QPalette::Button));
            QCOMPARE(link->cursor().hotSpot(), QPoint(6, 0));
            QCOMPARE(link->cursor().pixmap().size(), QSize(32, 32));
            QCOMPARE(link->cursor().pixmap().toImage(), HandCursorPixmap().toImage());
        }
        QLabel* plain = StaticWithText(dialog, "网站:");
        QCOMPARE(plain->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!plain->font().underline());
        QCOMPARE(plain->font(), dialog.font());
    }
};

QTEST_MAIN(AboutTest)
#include "about_test.moc"
