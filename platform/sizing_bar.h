#pragma once
// A resizable control bar that docks on any side of the frame or floats, with a gripper
// and a close button of its own. It remembers one size per state (docked along the top
// or bottom, docked at a side, floating) and keeps them in the settings store in the
// section "<profile>-SCBar-<bar ID>".

#include <QDockWidget>
#include <QSize>

class IProfileStore;
class CFrameWnd;

class CSizingControlBar : public QDockWidget {
    Q_OBJECT
public:
    explicit CSizingControlBar(QWidget* parent = nullptr);

    // Creates the bar in `frame` with its window name and ID; calls OnCreate.
    bool Create(const QString& windowName, CFrameWnd* frame, unsigned id);
    virtual int OnCreate() { return 0; }
    unsigned GetDlgCtrlID() const { return m_nID; }

    // Sizes in the three states, and their minimum.
    QSize m_szHorz{200, 120};
    QSize m_szVert{200, 200};
    QSize m_szFloat{300, 150};
    QSize m_szMin{33, 32};

    void LoadState(IProfileStore& store, const QString& profile);
    void SaveState(IProfileStore& store, const QString& profile) const;
    static QString SectionName(const QString& profile, unsigned id);
    // Applies the size of the current state to the bar.
    void ApplySize();
    // The gripper names the bar (its window title) before its grip lines; off by default.
    void SetTitleInGripper(bool on);
    bool TitleInGripper() const { return m_bTitleInGripper; }
    bool IsHorzDocked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Docked along the top or bottom, docked at a side, or floating: the bar takes the size
    // it keeps for that state once the move is over.
    void OnStateChanged();

    CFrameWnd* m_pFrame = nullptr;
    bool m_bChangingState = false;
    unsigned m_nID = 0;
    bool m_bTitleInGripper = false;
};

// The gripper bar: the bar's title strip drawn as two grip lines with a close button.
class CSizingControlBarG : public CSizingControlBar {
    Q_OBJECT
public:
    explicit CSizingControlBarG(QWidget* parent = nullptr);
    QWidget* CloseButton() const { return m_pCloseButton; }

private:
    QWidget* m_pCloseButton = nullptr;
};
