#pragma once
// 屏幕: the program's DOS screen. A text page is drawn cell by cell with its 16 colours,
// blinking and cursor in a monospace font; the graphics modes (13h, CGA) as pictures.
// While the program runs the pane asks for changes 20 times a second; while it has the
// focus, keys go to the program.

#include "debugger/core/screen_image.h"
#include "debugger/core/teletype.h"
#include "debugger/debug_pane.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

class CScreenPane;

class CScreenView : public QWidget {
    Q_OBJECT
public:
    explicit CScreenView(CScreenPane& pane, QWidget* parent = nullptr);
    void Show(const dbg::ScreenImage& image);
    const QImage& Picture() const { return m_picture; }
    // The rectangle the picture is drawn in.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Render();

    CScreenPane& m_pane;
    dbg::ScreenImage m_image;
    QImage m_picture;
    QFont m_font;
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    bool m_bBlinkOn = true;
    QTimer m_blinkTimer;
};

class CScreenPane : public CDebugPane {
    Q_OBJECT
public:
    static constexpr int kPollMs = 50; // 20 times a second

    explicit CScreenPane(QWidget* parent = nullptr);
    int OnCreate() override;
    // One request now (at a stop, and on every tick while running).
    void Refresh() override;
    void SessionEnded() override;
    // While the program runs the pane polls.
    void SetRunning(bool running);

    CScreenView* View() const { return m_pView; }
    // What the pane shows: the video page with the program's console text in its blanks.
    const dbg::ScreenImage& Image() const { return m_shown; }
    // The program's console text (the adapter's stdout output).
    void AppendOutput(const QString& text);
    // A new run: no console text, and the first look gets a whole page.
    void Reset();
    // Screens drawn so far (a changed answer each).
    int Frames() const { return m_frames; }

    // Keys for the program: text ("abc\r") or keys with their scan code and character.
    void SendText(const QString& text);
    void SendKey(int scan, int ascii);

private:
    CScreenView* m_pView = nullptr;
    void ShowComposed();

    dbg::ScreenImage m_image; // the video page as the adapter gave it
    dbg::ScreenImage m_shown;
    dbg::Teletype m_teletype;
    QTimer m_poll;
    bool m_bWaiting = false;
    bool m_bAgain = false; // a look was asked for while one was under way
    int m_frames = 0;
};
