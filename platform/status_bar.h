#pragma once
// The status bar: a row of panes, each with an ID, a style and a width. Pane 0 (the
// prompt pane) stretches; the others keep their width.

#include <QStatusBar>
#include <QString>
#include <vector>

class QLabel;

class CStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit CStatusBar(QWidget* parent = nullptr);

    bool Create(QWidget* parent, unsigned id);
    unsigned GetDlgCtrlID() const { return m_nID; }
    // One pane per ID; an indicator's pane is as wide as its text and starts empty,
    // except the insert/overwrite pane, which starts with its text.
    bool SetIndicators(const unsigned* ids, int count);
    void SetPaneInfo(int index, unsigned id, unsigned style, int width);
    void SetPaneText(int index, const QString& text);
    QString GetPaneText(int index) const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    unsigned GetItemID(int index) const;
    int PaneWidth(int index) const;
    // Shows or blanks an indicator pane (Caps, Num and Scroll Lock).
    void SetIndicatorOn(unsigned id, bool on);

    // Text of an indicator ID ("大写", "插入", "数字", "滚动").
    static QString IndicatorText(unsigned id);

private:
    struct Pane {
        unsigned id;
        QLabel* label;
    };
    std::vector<Pane> m_panes;
    unsigned m_nID = 0;
};
