// Writes the IDE's main icon, drawn in code, as the hicolor theme's files under the folder
// given: <folder>/<n>x<n>/apps/quill.png for each size, and with the SVG module also
// <folder>/scalable/apps/quill.svg. The build runs it for the installed icons.
#include "app/artwork.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdio>
#ifdef QUILL_ICON_SVG
#include <QSvgGenerator>
#endif

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: icon_export folder\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = root + QStringLiteral("/%1x%1/apps").arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            PaintMainIcon(painter, size);
        }
        if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/quill.png"), "PNG")) {
            std::fprintf(stderr, "icon_export: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
#ifdef QUILL_ICON_SVG
    const QString folder = root + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(folder)) return 1;
    QSvgGenerator svg;
    svg.setFileName(folder + QStringLiteral("/quill.svg"));
    svg.setSize(QSize(32, 32));
    svg.setViewBox(QRect(0, 0, 32, 32));
    svg.setResolution(96); // CSS pixels: the 32 x 32 grid is 32 px wide
    svg.setTitle(QStringLiteral("Quill"));
    QPainter painter;
    if (!painter.begin(&svg)) return 1;
    PaintMainIcon(painter, 32);
    painter.end();
#endif
    return 0;
}
