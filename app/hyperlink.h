#pragma once
// A static text that is a link: drawn in its own colour and underlined font over the
// 3-D face colour, with a hand cursor while the mouse is over it; a click hands its text
// to the desktop ("mailto:" in front when the text holds "@").

#include <QCursor>
#include <QLabel>
#include <optional>

class CHyperLink : public QLabel {
    Q_OBJECT
public:
    explicit CHyperLink(QWidget* parent = nullptr);

    CHyperLink& EnableLink(bool enable = true);
    CHyperLink& SetLinkColour(const QColor& colour);
    CHyperLink& SetUnderline(bool underline = true);
    void SetHoverCursor(const QCursor& cursor);

    bool IsLinkEnabled() const { return m_bLinkEnabled; }
    // What a click hands to the desktop.
    QString Target() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ApplyLook();

    QColor m_crText;
    QFont m_font;
    bool m_bLinkEnabled = false;
};
