// The IDE's dialogs as a window manager is asked to frame them: a title and a close
// button, no minimise or maximise button, and a size that holds all of their contents,
// so that nothing is cut off along an edge.
#include "app/about_dlg.h"
#include "editor/find_replace_dlg.h"
#include "editor/font_dlg.h"
#include "editor/goto_line_dlg.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>

class DialogFramesTest : public QObject {
    Q_OBJECT
private slots:
    void dialogsHaveNoMinimiseOrMaximiseAndShowAllTheirContents_data() {
        QTest::addColumn<std::function<QDialog*()>>("make");
        QTest::newRow("about") << std::function<QDialog*()>([] { return new CAboutDlg; });
        QTest::newRow("go to line")
            << std::function<QDialog*()>([] { return new CGoToLineDlg(120, 3); });
        QTest::newRow("find") << std::function<QDialog*()>([] {
            auto* dialog = new CFindReplaceDlg(nullptr, false);
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            return dialog;
        });
        QTest::newRow("replace") << std::function<QDialog*()>([] {
            auto* dialog = new CFindReplaceDlg(nullptr, true);
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            return dialog;
        });
        QTest::newRow("font") << std::function<QDialog*()>([] {
            CHARFORMAT format;
            format.dwMask = CFM_FACE | CFM_SIZE;
            format.yHeight = 200;
            format.SetFaceName("DejaVu Sans Mono");
            return new CFontDlg(format);
        });
    }

    void dialogsHaveNoMinimiseOrMaximiseAndShowAllTheirContents() {
        QFETCH(std::function<QDialog*()>, make);
        std::unique_ptr<QDialog> dialog(make());
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint); // only the buttons asked for are drawn
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Fixed: as large as it is small, so no maximise either.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        // Every visible child lies wholly inside the dialog.
        const QRect inside = dialog->rect();
        for (QWidget* child : dialog->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(dialog.get()) || child->isWindow()) continue;
            const QRect at(child->mapTo(dialog.get(), QPoint(0, 0)), child->size());
            QVERIFY2(inside.contains(at), qPrintable(child->metaObject()->className() +
                                                     QStringLiteral(" %1,%2 %3x%4 outside %5x%6")
                                                         .arg(at.x())
                                                         .arg(at.y())
                                                         .arg(at.width())
                                                         .arg(at.height())
                                                         .arg(inside.width())
                                                         .arg(inside.height())));
        }
    }
};

QTEST_MAIN(DialogFramesTest)
#include "dialog_frames_test.moc"
