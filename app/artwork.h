#pragma once
// The IDE's own pictures, drawn in code: the toolbar strip (11 images of 16 x 15 in
// button order), the main icon 128, the document icon 129 and the hand cursor 132
// (32 x 32, hot spot at the fingertip, 6, 0).

#include <QCursor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSize>

inline constexpr QSize kToolbarImageSize{16, 15};

QPixmap ToolbarStrip();
// The main icon at any size on any device (a pixmap, an image, an SVG file); the packages'
// icons at every size come from here too.
void PaintMainIcon(QPainter& painter, int size);
QPixmap MainIconPixmap(int size); // 32 or 16 in the IDE
QIcon MainIcon();
QIcon DocumentIcon();
QPixmap HandCursorPixmap();
QCursor HandCursor();
inline constexpr int kHandHotX = 6;
inline constexpr int kHandHotY = 0;
