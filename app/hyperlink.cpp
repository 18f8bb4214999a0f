/*
 * Keeps the link's colour and font in members, which ApplyLook copies into the widget. The colour
 * and underline setters change a member, reapply the look and return the link for chaining. A left
 * press sends Target to the desktop once EnableLink has switched the link on.
 */
#include "app/hyperlink.h"

#include "platform/desktop_open.h"

#include <QFontDatabase>
#include <QMouseEvent>

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent) {
    m_crText = palette().color(QPalette::WindowText);
    m_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, palette().color(QPalette::Button)); // the 3-D face colour
    setPalette(look);
    // Comes last because ApplyLook starts from the current palette and so keeps the background
    // just set.
    ApplyLook();
}

CHyperLink& CHyperLink::EnableLink(bool enable) {
    m_bLinkEnabled = enable;
    return *this;
}

CHyperLink& CHyperLink::SetLinkColour(const QColor& colour) {
    m_crText = colour;
    ApplyLook();
    repaint();
    return *this;
}

CHyperLink& CHyperLink::SetUnderline(bool underline) {
    m_font.setUnderline(underline);
    ApplyLook();
    repaint();
    return *this;
}

void CHyperLink::SetHoverCursor(const QCursor& cursor) {
    setCursor(cursor);
}

void CHyperLink::ApplyLook() {
    setFont(m_font);
    QPalette look = palette();
    look.setColor(QPalette::WindowText, m_crText);
    setPalette(look);
}

QString CHyperLink::Target() const {
    const QString target = text();
    return target.contains(QLatin1Char('@')) ? QStringLiteral("mailto:") + target : target;
}

void CHyperLink::mousePressEvent(QMouseEvent* event) {
    // Acts on the press, not the release. QLabel still gets the event afterwards, whether or not
    // the link opened.
    if (m_bLinkEnabled && event->button() == Qt::LeftButton) DesktopOpen(Target());
    QLabel::mousePressEvent(event);
}
