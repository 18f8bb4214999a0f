#pragma once
// A main window with status panes hosting a real editor view, for the editor's tests.

#include "editor/quill_doc.h"
#include "editor/quill_view.h"
#include "platform/status_panes.h"
#include "platform/win_app.h"
#include "support/qt_files.h"

#include <QMainWindow>
#include <QTest>

class PaneWindow : public QMainWindow, public IStatusPanes {
public:
    void SetPaneText(int index, const QString& text) override { panes[index] = text; }
    QString panes[4];
};

struct EditorFixture {
    EditorFixture() {
        (void)App();
        view.SetDocument(&doc);
        doc.SetView(&view);
        window.setCentralWidget(view.GetWidget());
        window.resize(640, 400);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        view.OnInitialUpdate();
        Edit().setFocus();
    }
    ~EditorFixture() { view.SetDocument(nullptr); }

    CRichEditCtrl& Edit() { return view.GetRichEditCtrl(); }
    QWidget* Port() { return Edit().viewport(); }
    QByteArray Text() { return Edit().StreamOut(); }
    void SetText(const QByteArray& text) {
        Edit().SetWindowText(text);
        view.RecolorAll();
    }
    void Caret(int pos) { Edit().SetSel(pos, pos); }
    int CaretPos() {
        std::int32_t start = 0, end = 0;
        Edit().GetSel(start, end);
        return start;
    }
    // A real left click on the character at position `pos`.
    void ClickAt(int pos, Qt::MouseButton button = Qt::LeftButton) {
        const long x = Edit().SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL,
                                            static_cast<long>(pos));
        const long y = Edit().SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL,
                                            static_cast<long>(pos));
        const long h = Edit().SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL);
        QTest::mouseClick(Port(), button, Qt::NoModifier, QPoint(int(x) + 1, int(y + h / 2)));
    }

    // One application object for the whole test program, as in the real one.
    static CWinApp& App() {
        static CWinApp app;
        return app;
    }
    CQuillDoc doc;
    CQuillView view;
    PaneWindow window;
};
