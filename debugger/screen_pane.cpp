#include "debugger/screen_pane.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

namespace {
QColor Colour(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb | 0xFF000000u));
}

// Keys that carry no text: their PC scan code (the character is 0 unless given).
struct KeyCode {
    int key;
    int scan;
    int ascii;
};
constexpr KeyCode kKeys[] = {
    {Qt::Key_Escape, 0x01, 0x1B}, {Qt::Key_Backspace, 0x0E, 0x08}, {Qt::Key_Tab, 0x0F, 0x09},
    {Qt::Key_Return, 0x1C, 0x0D}, {Qt::Key_Enter, 0x1C, 0x0D},     {Qt::Key_Up, 0x48, 0},
    {Qt::Key_Down, 0x50, 0},      {Qt::Key_Left, 0x4B, 0},         {Qt::Key_Right, 0x4D, 0},
    {Qt::Key_Home, 0x47, 0},      {Qt::Key_End, 0x4F, 0},          {Qt::Key_PageUp, 0x49, 0},
    {Qt::Key_PageDown, 0x51, 0},  {Qt::Key_Insert, 0x52, 0},       {Qt::Key_Delete, 0x53, 0},
    {Qt::Key_F1, 0x3B, 0},        {Qt::Key_F2, 0x3C, 0},           {Qt::Key_F3, 0x3D, 0},
    {Qt::Key_F4, 0x3E, 0},        {Qt::Key_F6, 0x40, 0},           {Qt::Key_F7, 0x41, 0},
    {Qt::Key_F8, 0x42, 0},
};
} // namespace

CScreenView::CScreenView(CScreenPane& pane, QWidget* parent) : QWidget(parent), m_pane(pane) {
    setObjectName(QStringLiteral("screenView"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 100);
    setToolTip(QStringLiteral("程序的 DOS 屏幕；单击后按键会送给程序"));
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_font.setPixelSize(14);
    m_font.setStyleHint(QFont::TypeWriter);
    const QFontMetrics metrics(m_font);
    m_cellWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_cellHeight = std::max(1, metrics.height());
    m_blinkTimer.setInterval(400);
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
        m_bBlinkOn = !m_bBlinkOn;
        Render();
        update();
    });
    dbg::ScreenImage blank;
    blank.changed = true;
    blank.columns = 80;
    blank.rows = 25;
    blank.text.assign(25, std::u32string(80, U' '));
    blank.attributes.assign(80 * 25, 0x07);
    Show(blank);
}

void CScreenView::Show(const dbg::ScreenImage& image) {
    m_image = image;
    bool blinking = false;
    if (!image.graphics) {
        blinking = image.cursorVisible;
        if (image.blink)
            for (const std::uint8_t attribute : image.attributes)
                if (attribute & 0x80) {
                    blinking = true;
                    break;
                }
    }
    if (blinking && !m_blinkTimer.isActive()) m_blinkTimer.start();
    if (!blinking) {
        m_blinkTimer.stop();
        m_bBlinkOn = true;
    }
    Render();
    update();
}

void CScreenView::Render() {
    if (m_image.graphics) {
        QImage picture(m_image.width, m_image.height, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (const std::uint32_t colour : m_image.palette) table << (colour | 0xFF000000u);
        while (table.size() < 256) table << 0xFF000000u;
        picture.setColorTable(table);
        for (int y = 0; y < m_image.height; ++y)
            std::memcpy(picture.scanLine(y),
                        m_image.pixels.data() +
                            static_cast<std::size_t>(y) * static_cast<std::size_t>(m_image.width),
                        static_cast<std::size_t>(m_image.width));
        m_picture = picture;
        return;
    }
    QImage picture(m_image.columns * m_cellWidth, m_image.rows * m_cellHeight,
                   QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setFont(m_font);
    const int ascent = QFontMetrics(m_font).ascent();
    for (int row = 0; row < m_image.rows; ++row) {
        const std::u32string& line = m_image.text[static_cast<std::size_t>(row)];
        // Runs of cells with one attribute are drawn together.
        int column = 0;
        while (column < m_image.columns) {
            const std::uint8_t attribute = m_image.AttributeAt(row, column);
            int end = column + 1;
            while (end < m_image.columns && m_image.AttributeAt(row, end) == attribute) ++end;
            const bool blinks = m_image.blink && (attribute & 0x80);
            const int background = m_image.blink ? (attribute >> 4) & 7 : attribute >> 4;
            const QRect cells(column * m_cellWidth, row * m_cellHeight,
                              (end - column) * m_cellWidth, m_cellHeight);
            painter.fillRect(cells, Colour(dbg::TextColour(background)));
            if (!blinks || m_bBlinkOn) {
                painter.setPen(Colour(dbg::TextColour(attribute & 15)));
                for (int c = column; c < end; ++c) {
                    const char32_t ch = c < static_cast<int>(line.size())
                                            ? line[static_cast<std::size_t>(c)]
                                            : U' ';
                    if (ch == U' ' || ch == 0) continue;
                    painter.drawText(c * m_cellWidth, row * m_cellHeight + ascent,
                                     QString::fromUcs4(&ch, 1));
                }
            }
            column = end;
        }
    }
    if (m_image.cursorVisible && m_bBlinkOn && m_image.cursorRow >= 0 &&
        m_image.cursorRow < m_image.rows && m_image.cursorColumn >= 0 &&
        m_image.cursorColumn < m_image.columns) {
        const std::uint8_t attribute = m_image.AttributeAt(m_image.cursorRow, m_image.cursorColumn);
        painter.fillRect(m_image.cursorColumn * m_cellWidth,
                         (m_image.cursorRow + 1) * m_cellHeight - 2, m_cellWidth, 2,
                         Colour(dbg::TextColour(attribute & 15)));
    }
    m_picture = picture;
}

QRect CScreenView::PictureRect() const {
    if (m_picture.isNull()) return rect();
    // The picture fills the pane as a monitor shows it: 4:3 for the graphics modes.
    const QSize shape = m_image.graphics ? QSize(4, 3) : m_picture.size();
    const QSize fitted = shape.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void CScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_picture.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !m_image.graphics);
    painter.drawImage(PictureRect(), m_picture);
    if (hasFocus()) {
        painter.setPen(QColor(0x40, 0x80, 0xFF));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

bool CScreenView::event(QEvent* event) {
    // Keys with text go to the program, not to the editor's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->text().isEmpty() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
    return QWidget::event(event);
}

void CScreenView::keyPressEvent(QKeyEvent* event) {
    for (const KeyCode& code : kKeys)
        if (event->key() == code.key) {
            if (code.ascii == 0x0D)
                m_pane.SendText(QStringLiteral("\r"));
            else
                m_pane.SendKey(code.scan, code.ascii);
            return;
        }
    if (!event->text().isEmpty()) {
        m_pane.SendText(event->text());
        return;
    }
    QWidget::keyPressEvent(event);
}

CScreenPane::CScreenPane(QWidget* parent) : CDebugPane(parent) {}

int CScreenPane::OnCreate() {
    m_pView = new CScreenView(*this, this);
    setWidget(m_pView);
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &CScreenPane::Refresh);
    return 0;
}

void CScreenPane::SetRunning(bool running) {
    if (running && !m_poll.isActive())
        m_poll.start();
    else if (!running)
        m_poll.stop();
}

void CScreenPane::Refresh() {
    // One question at a time: a slow answer is not overtaken by the next tick's. A look
    // asked for meanwhile (a stop) follows that answer, which may be older than the stop.
    if (m_bWaiting) {
        m_bAgain = true;
        return;
    }
    const bool sent = Request("quill/screen", dbg::Json{{"since", m_image.counter}},
                              [this](const dbg::DapResponse& response) {
                                  m_bWaiting = false;
                                  if (m_bAgain) {
                                      m_bAgain = false;
                                      QMetaObject::invokeMethod(this, &CScreenPane::Refresh,
                                                                Qt::QueuedConnection);
                                  }
                                  if (!response.success) return;
                                  auto image = dbg::ParseScreen(response.body);
                                  if (!image) return;
                                  if (!image->changed) {
                                      m_image.counter = image->counter;
                                      return;
                                  }
                                  m_image = std::move(*image);
                                  ++m_frames;
                                  ShowComposed();
                              });
    m_bWaiting = sent;
}

void CScreenPane::ShowComposed() {
    m_shown = m_teletype.Overlay(m_image);
    m_pView->Show(m_shown);
}

void CScreenPane::AppendOutput(const QString& text) {
    const QList<uint> codes = text.toUcs4();
    m_teletype.Write(std::u32string(codes.begin(), codes.end()));
    if (m_image.columns == 0) {
        // No page seen yet: a blank one to lay the text into.
        m_image.changed = true;
        m_image.columns = 80;
        m_image.rows = 25;
        m_image.text.assign(25, std::u32string(80, U' '));
        m_image.attributes.assign(80 * 25, 0x07);
    }
    ShowComposed();
}

void CScreenPane::Reset() {
    m_teletype.Clear();
    m_image.counter = 0;
}

void CScreenPane::SessionEnded() {
    m_poll.stop();
    m_bWaiting = false;
    m_bAgain = false;
    m_image.counter = 0;
}

void CScreenPane::SendText(const QString& text) {
    Request("quill/keys", dbg::Json{{"text", text.toStdString()}});
}

void CScreenPane::SendKey(int scan, int ascii) {
    dbg::Json key = {{"scan", scan}, {"ascii", ascii}};
    dbg::Json keys = dbg::Json::array();
    keys.push_back(std::move(key));
    Request("quill/keys", dbg::Json{{"keys", std::move(keys)}});
}
