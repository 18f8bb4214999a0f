#include "platform/sizing_bar.h"

#include "platform/frame_wnd.h"
#include "platform/profile_store.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace {
// Two raised lines along the strip, as a gripper is drawn.
class GripperStrip : public QWidget {
public:
    explicit GripperStrip(CSizingControlBar* bar) : QWidget(bar), m_bar(bar) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 2, 2, 2);
        layout->addStretch(1);
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("closeButton"));
        m_close->setAutoRaise(true);
        // Clickable, but never the keyboard's: a Space meant for the editor would close the bar.
        m_close->setFocusPolicy(Qt::NoFocus);
        m_close->setFixedSize(14, 14);
        m_close->setIcon(CloseGlyph());
        m_close->setToolTip(QStringLiteral("关闭"));
        layout->addWidget(m_close);
        connect(m_close, &QToolButton::clicked, bar, [bar] {
            auto* frame = dynamic_cast<CFrameWnd*>(bar->parentWidget());
            if (frame)
                frame->ShowControlBar(bar, false, false);
            else
                bar->hide();
        });
        setFixedHeight(18);
    }
    QToolButton* CloseButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int right = m_close->geometry().left() - 4;
        int left = 4;
        if (m_bar->TitleInGripper()) {
            const QString title = m_bar->windowTitle();
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRect(4, 0, right - 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
                             title);
            left += fontMetrics().horizontalAdvance(title) + 6;
        }
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        for (int row : {6, 10}) {
            painter.setPen(light);
            painter.drawLine(left, row, right, row);
            painter.setPen(dark);
            painter.drawLine(left, row + 1, right, row + 1);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { m_bar->setFloating(!m_bar->isFloating()); }

private:
    static QIcon CloseGlyph() {
        QPixmap pixmap(10, 10);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setPen(QPen(Qt::black, 1.5));
        painter.drawLine(2, 2, 7, 7);
        painter.drawLine(7, 2, 2, 7);
        return QIcon(pixmap);
    }

    CSizingControlBar* m_bar;
    QToolButton* m_close = nullptr;
};
} // namespace

CSizingControlBar::CSizingControlBar(QWidget* parent) : QDockWidget(parent) {
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    connect(this, &QDockWidget::topLevelChanged, this, &CSizingControlBar::OnStateChanged);
    connect(this, &QDockWidget::dockLocationChanged, this, &CSizingControlBar::OnStateChanged);
}

void CSizingControlBar::OnStateChanged() {
    // The sizes the bar passes through while it changes state are not the user's.
    if (m_bChangingState) return; // the pending call sizes the bar for its final state
    m_bChangingState = true;
    QTimer::singleShot(0, this, [this] {
        m_bChangingState = false;
        ApplySize();
    });
}

bool CSizingControlBar::Create(const QString& windowName, CFrameWnd* frame, unsigned id) {
    if (!frame) return false;
    m_pFrame = frame;
    m_nID = id;
    setParent(frame);
    setWindowTitle(windowName);
    setObjectName(QStringLiteral("bar-%1").arg(id));
    return OnCreate() != -1;
}

bool CSizingControlBar::IsHorzDocked() const {
    if (isFloating() || !m_pFrame) return false;
    const Qt::DockWidgetArea area = m_pFrame->dockWidgetArea(const_cast<CSizingControlBar*>(this));
    return area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
}

void CSizingControlBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    if (!isVisible() || m_bChangingState) return;
    if (isFloating())
        m_szFloat = event->size();
    else if (IsHorzDocked())
        m_szHorz = event->size();
    else
        m_szVert = event->size();
}

void CSizingControlBar::SetTitleInGripper(bool on) {
    m_bTitleInGripper = on;
    if (QWidget* strip = titleBarWidget()) strip->update();
}

void CSizingControlBar::ApplySize() {
    if (!m_pFrame) return;
    if (isFloating()) {
        resize(m_szFloat);
    } else if (IsHorzDocked()) {
        m_pFrame->resizeDocks({this}, {m_szHorz.height()}, Qt::Vertical);
    } else {
        m_pFrame->resizeDocks({this}, {m_szVert.width()}, Qt::Horizontal);
    }
}

QString CSizingControlBar::SectionName(const QString& profile, unsigned id) {
    return QStringLiteral("%1-SCBar-%2").arg(profile).arg(id);
}

void CSizingControlBar::LoadState(IProfileStore& store, const QString& profile) {
    const QString section = SectionName(profile, m_nID);
    auto read = [&](const char* key, int current, int minimum) {
        const int value =
            static_cast<int>(store.GetProfileInt(section, QLatin1String(key), current));
        return std::max(value, minimum);
    };
    m_szHorz = QSize(read("sizeHorzCX", m_szHorz.width(), m_szMin.width()),
                     read("sizeHorzCY", m_szHorz.height(), m_szMin.height()));
    m_szVert = QSize(read("sizeVertCX", m_szVert.width(), m_szMin.width()),
                     read("sizeVertCY", m_szVert.height(), m_szMin.height()));
    m_szFloat = QSize(read("sizeFloatCX", m_szFloat.width(), m_szMin.width()),
                      read("sizeFloatCY", m_szFloat.height(), m_szMin.height()));
}

void CSizingControlBar::SaveState(IProfileStore& store, const QString& profile) const {
    const QString section = SectionName(profile, m_nID);
    store.WriteProfileInt(section, QStringLiteral("sizeHorzCX"), m_szHorz.width());
    store.WriteProfileInt(section, QStringLiteral("sizeHorzCY"), m_szHorz.height());
    store.WriteProfileInt(section, QStringLiteral("sizeVertCX"), m_szVert.width());
    store.WriteProfileInt(section, QStringLiteral("sizeVertCY"), m_szVert.height());
    store.WriteProfileInt(section, QStringLiteral("sizeFloatCX"), m_szFloat.width());
    store.WriteProfileInt(section, QStringLiteral("sizeFloatCY"), m_szFloat.height());
}

CSizingControlBarG::CSizingControlBarG(QWidget* parent) : CSizingControlBar(parent) {
    auto* strip = new GripperStrip(this);
    m_pCloseButton = strip->CloseButton();
    setTitleBarWidget(strip);
}
