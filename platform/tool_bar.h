#pragma once
// The toolbar: buttons for command IDs (0 is a separator), their images cut from one
// strip of equal-sized images in button order. Each button is the frame's action for its
// command, so it shares enabling, tooltip and prompt with the menu item.

#include <QSize>
#include <QToolBar>

class CFrameWnd;
class QPixmap;

class CToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CToolBar(QWidget* parent = nullptr);

    bool CreateEx(CFrameWnd* frame, unsigned id);
    bool LoadToolBar(const unsigned* ids, int count, const QPixmap& strip, QSize buttonImage);
    unsigned GetDlgCtrlID() const { return m_nID; }
    // The command ID of each button, 0 for separators, in order.
    QList<unsigned> ButtonIds() const;

private:
    CFrameWnd* m_pFrame = nullptr;
    unsigned m_nID = 0;
};
