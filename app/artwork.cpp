#include "app/artwork.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>

namespace {
using Draw = void (*)(QPainter&);

const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kNavy(0, 0, 128);
const QColor kTeal(0, 128, 128);
const QColor kYellow(255, 255, 0);
const QColor kOlive(128, 128, 0);
const QColor kSilver(192, 192, 192);
const QColor kGreen(0, 128, 0);
const QColor kRed(192, 0, 0);

// Draws a sheet whose top right corner is cut by 4 pixels, with two lines for the fold. The corner
// points are inclusive, so the outline covers w + 1 columns and h + 1 rows: DrawNew's sheet at (3,
// 1) with size 10 x 13 reaches column 13 and row 14, the last row of a toolbar cell.
void Page(QPainter& p, int x, int y, int w, int h) {
    p.setPen(kInk);
    p.setBrush(kPaper);
    QPolygon sheet;
    sheet << QPoint(x, y) << QPoint(x + w - 4, y) << QPoint(x + w, y + 4) << QPoint(x + w, y + h)
          << QPoint(x, y + h);
    p.drawPolygon(sheet);
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

void DrawNew(QPainter& p) {
    Page(p, 3, 1, 10, 13);
}
void DrawOpen(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(kYellow);
    p.drawRect(1, 4, 11, 9);
    p.setBrush(kOlive);
    QPolygon flap;
    flap << QPoint(3, 7) << QPoint(15, 7) << QPoint(12, 13) << QPoint(1, 13);
    p.drawPolygon(flap);
    p.drawLine(9, 2, 12, 2);
    p.drawLine(12, 2, 14, 4);
}
void DrawSave(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(kTeal);
    // The one-pixel outline adds a column and a row, so this square covers 1 to 14 both ways.
    p.drawRect(1, 1, 13, 13);
    p.setBrush(kPaper);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(kSilver);
    p.drawRect(4, 9, 7, 5);
    // fillRect uses no pen, so this covers exactly columns 5 and 6, rows 10 to 12.
    p.fillRect(5, 10, 2, 3, kNavy);
}
void DrawCut(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.drawLine(5, 1, 9, 9);
    p.drawLine(10, 1, 6, 9);
    // No fill, so the toolbar shows through the handles.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kNavy, 1));
    p.drawEllipse(2, 9, 4, 4);
    p.drawEllipse(9, 9, 4, 4);
}
void DrawCopy(QPainter& p) {
    Page(p, 1, 1, 8, 9);
    // Drawn second so that its paper hides the first sheet where they overlap, in columns 6 to 9
    // and rows 5 to 10.
    Page(p, 6, 5, 8, 9);
}
void DrawPaste(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(kOlive);
    p.drawRect(1, 2, 10, 12);
    p.setBrush(kSilver);
    p.drawRect(4, 1, 4, 2);
    Page(p, 7, 6, 8, 8);
}
void Arrow(QPainter& p, bool left) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kNavy, 2));
    QPainterPath path;
    // The two branches mirror each other, each x becoming 15 - x: the curve starts at 4 or 11 and
    // the arrow tip is at 1 or 14. A change to one needs the same change in the other.
    if (left) {
        path.moveTo(4, 6);
        path.cubicTo(10, 2, 15, 8, 11, 13);
    } else {
        path.moveTo(11, 6);
        path.cubicTo(5, 2, 0, 8, 4, 13);
    }
    p.drawPath(path);
    // Without this the 2-pixel pen of the curve would also outline the head and make it fatter.
    p.setPen(Qt::NoPen);
    p.setBrush(kNavy);
    QPolygon head;
    if (left)
        head << QPoint(1, 7) << QPoint(7, 2) << QPoint(7, 10);
    else
        head << QPoint(14, 7) << QPoint(8, 2) << QPoint(8, 10);
    p.drawPolygon(head);
    p.setRenderHint(QPainter::Antialiasing, false);
}
void DrawUndo(QPainter& p) {
    Arrow(p, true);
}
void DrawRedo(QPainter& p) {
    Arrow(p, false);
}
void DrawBuild(QPainter& p) {
    // Two stacked bricks.
    p.setPen(kInk);
    p.setBrush(kRed);
    p.drawRect(1, 8, 6, 5);
    p.drawRect(8, 8, 6, 5);
    p.drawRect(4, 2, 7, 5);
}
void DrawRunAll(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(kGreen);
    QPolygon play;
    play << QPoint(3, 1) << QPoint(13, 7) << QPoint(3, 13);
    p.drawPolygon(play);
}
void DrawFind(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QRectF(1.5, 1.5, 8, 8));
    p.setPen(QPen(kInk, 3));
    p.drawLine(QPointF(9, 9), QPointF(13.5, 13.5));
    p.setRenderHint(QPainter::Antialiasing, false);
}

// The position in this table is the image's place in the strip. The order has to match the
// non-zero entries of kToolbarButtons in app/command_table.cpp, or buttons would show each other's
// pictures.
constexpr Draw kButtons[] = {DrawNew,  DrawOpen, DrawSave,  DrawCut,    DrawCopy, DrawPaste,
                             DrawUndo, DrawRedo, DrawBuild, DrawRunAll, DrawFind};
} // namespace

QPixmap ToolbarStrip() {
    const int count = static_cast<int>(std::size(kButtons));
    // Eleven cells of 16 x 15 give a strip of 176 x 15 pixels; the width follows the table's
    // length.
    QPixmap strip(kToolbarImageSize.width() * count, kToolbarImageSize.height());
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    for (int i = 0; i < count; ++i) {
        // Saving and restoring around each picture keeps the translations from adding up and drops
        // the pen, brush and clip it leaves. Picture 3 therefore starts at x = 48, whatever came
        // before.
        painter.save();
        painter.translate(i * kToolbarImageSize.width(), 0);
        // Set after the translation, so the rectangle is in the cell's own coordinates and a
        // stroke that runs over the edge cannot mark the neighbouring image.
        painter.setClipRect(0, 0, kToolbarImageSize.width(), kToolbarImageSize.height());
        kButtons[i](painter);
        painter.restore();
    }
    return strip;
}

void PaintMainIcon(QPainter& p, int size) {
    // A page with a blue "A" (for assembly) over a gear-grey band, drawn on a 32 x 32 grid.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(5.5, 1.5, 21, 29));
    p.setBrush(kNavy);
    p.drawRect(QRectF(5.5, 1.5, 21, 7));
    p.setPen(QPen(kYellow, 1.5));
    p.drawLine(QPointF(9, 5), QPointF(22, 5));
    p.setPen(QPen(kNavy, 3));
    p.drawLine(QPointF(10, 27), QPointF(16, 11));
    p.drawLine(QPointF(16, 11), QPointF(22, 27));
    p.drawLine(QPointF(12.5, 21), QPointF(19.5, 21));
    p.restore();
}

QPixmap MainIconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    PaintMainIcon(p, size);
    return pixmap;
}

QIcon MainIcon() {
    QIcon icon;
    // Each size is painted on its own rather than scaled down from a bitmap, and Qt picks the one
    // that fits.
    icon.addPixmap(MainIconPixmap(32));
    icon.addPixmap(MainIconPixmap(16));
    return icon;
}

QIcon DocumentIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    Page(p, 6, 2, 20, 27);
    p.setPen(kNavy);
    // Five lines, at y = 10, 13, 16, 19 and 22; even ones end at x = 22 and odd ones at 18, which
    // gives the ragged right edge of text.
    for (int y = 10; y <= 24; y += 3) p.drawLine(10, y, y % 2 ? 18 : 22, y);
    p.setPen(kTeal);
    p.drawText(QRect(8, 3, 14, 8), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("asm"));
    return QIcon(pixmap);
}

QPixmap HandCursorPixmap() {
    // A pointing hand: the index finger up with its tip at (6, 0), the fist below.
    static const char* const kRows[32] = {
        "     XX                         ", "    X..X                        ",
        "    X..X                        ", "    X..X                        ",
        "    X..X                        ", "    X..XXX                      ",
        "    X..X..XXX                   ", "    X..X..X..XX                 ",
        "    X..X..X..X.X                ", "XX  X..X..X..X..X               ",
        "X..XX........X..X               ", "X...X...........X               ",
        " X..X...........X               ", "  X.............X               ",
        "  X.............X               ", "   X............X               ",
        "   X...........X                ", "    X..........X                ",
        "    X..........X                ", "     X........X                 ",
        "     X........X                 ", "     XXXXXXXXXX                 ",
        "                                ", "                                ",
        "                                ", "                                ",
        "                                ", "                                ",
        "                                ", "                                ",
        "                                ", "                                ",
    };
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // "X" becomes opaque black and "." opaque white, while a space keeps the transparent
            // fill. Each row must hold 32 characters, since x runs to 31 on all of them.
            if (kRows[y][x] == 'X') image.setPixel(x, y, qRgba(0, 0, 0, 255));
            if (kRows[y][x] == '.') image.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    return QPixmap::fromImage(image);
}

QCursor HandCursor() {
    // The hot spot is a fixed pixel of the picture, so moving the fingertip in the rows means
    // changing the two constants as well.
    return QCursor(HandCursorPixmap(), kHandHotX, kHandHotY);
}
