/*
 * Draws the tool-bar glyphs and the program icon with QPainter onto transparent pixmaps, so no
 * image files are needed. Each glyph is painted antialiased on a 16x16 grid with coordinates in
 * pixels. The program icon is drawn once in 32-unit coordinates and scaled into several pixmap
 * sizes, so Qt can pick the closest size.
 */
#include "platform/QtGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vq::ui {

namespace {

// Starts transparent, so anything a glyph does not paint shows the background behind the icon.
QPixmap canvas(int size) {
    QPixmap p(size, size);
    p.fill(Qt::transparent);
    return p;
}

// The lens circle is centred at (6.5, 6.5) with radius 4.5, and the handle starts at (10, 10),
// about 4.95 from the centre and so just past the rim. The minus bar is always drawn; the vertical
// bar that makes it a plus only for zoom-in.
void magnifier(QPainter& p, bool plus) {
    const QColor ink(0x2c, 0x4a, 0x6b);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(QColor(0xe8, 0xf1, 0xfb));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    p.setPen(QPen(ink, 1.3));
    p.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
    if (plus) p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
}

}  // namespace

QIcon GlyphIcon(Glyph g) {
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (g) {
        // A folder: the back with its tab is drawn first, then the lighter front flap, slanted and
        // drawn over it.
        case Glyph::Open: {
            p.setPen(QColor(0x8a, 0x6d, 0x1c));
            p.setBrush(QColor(0xf2, 0xc9, 0x4c));
            p.drawPolygon(QPolygonF({{1, 4}, {6, 4}, {7, 5}, {14, 5}, {14, 13}, {1, 13}}));
            p.setBrush(QColor(0xf7, 0xdc, 0x7a));
            p.drawPolygon(QPolygonF({{1, 13}, {3, 7}, {15, 7}, {13, 13}}));
            break;
        }
        case Glyph::ZoomIn:
            magnifier(p, true);
            break;
        case Glyph::ZoomOut:
            magnifier(p, false);
            break;
        case Glyph::Fit: {
            // A frame with four corner arrows pointing into it.
            p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1));
            p.setBrush(QColor(0xe8, 0xf0, 0xfb));
            p.drawRect(QRectF(4.5, 4.5, 7, 7));
            p.setPen(QPen(QColor(0x1b, 0x6a, 0xc9), 1.4));
            p.drawLine(QPointF(1, 1), QPointF(4, 4));
            p.drawLine(QPointF(15, 1), QPointF(12, 4));
            p.drawLine(QPointF(1, 15), QPointF(4, 12));
            p.drawLine(QPointF(15, 15), QPointF(12, 12));
            break;
        }
        // A grey page with a red arrow leaving it to the right, whose head ends at x 15.
        case Glyph::End: {
            p.setPen(QColor(0x55, 0x55, 0x55));
            p.setBrush(QColor(0xd9, 0xd9, 0xd9));
            p.drawRect(QRectF(2, 1.5, 8, 13));
            p.setPen(QPen(QColor(0xb3, 0x26, 0x1e), 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawLine(QPointF(7, 8), QPointF(15, 8));
            p.drawPolyline(QPolygonF({{12, 5}, {15, 8}, {12, 11}}));
            break;
        }
        // A pair of axes with a red curve and three dotted vertical lines at x 4, 8 and 12.
        case Glyph::Scan: {
            p.setPen(QColor(0x33, 0x33, 0x33));
            p.drawLine(QPointF(1, 14), QPointF(15, 14));
            p.drawLine(QPointF(1, 14), QPointF(1, 1));
            QPainterPath curve(QPointF(2, 10));
            curve.cubicTo(QPointF(5, 10), QPointF(5, 3), QPointF(8, 3));
            curve.cubicTo(QPointF(11, 3), QPointF(11, 11), QPointF(14, 8));
            p.setPen(QPen(QColor(0xc0, 0x26, 0x2d), 1.5));
            p.drawPath(curve);
            p.setPen(QPen(QColor(0x1b, 0x6a, 0xc9), 1, Qt::DotLine));
            for (int x : {4, 8, 12}) p.drawLine(QPointF(x, 1), QPointF(x, 13));
            break;
        }
        case Glyph::Undo:
        case Glyph::Redo: {
            // Redo is undo's arrow turned to the right.
            if (g == Glyph::Redo) {
                // Together these map x to 16 - x, mirroring the whole glyph inside its 16-pixel
                // width.
                p.translate(16, 0);
                p.scale(-1, 1);
            }
            const QColor ink(0x2c, 0x4a, 0x6b);
            p.setPen(QPen(ink, 1.8));
            QPainterPath path(QPointF(5, 4));
            path.lineTo(10, 4);
            // Starting at the top of the circle (10, 4), a sweep of -180 degrees runs round the
            // right side to the bottom (10, 12), forming a hook back toward the arrowhead.
            path.arcTo(QRectF(6, 4, 8, 8), 90, -180);
            path.lineTo(4, 12);
            p.drawPath(path);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            // A solid arrowhead pointing left at the start of the path.
            p.drawPolygon(QPolygonF({{6, 1}, {2, 4}, {6, 7}}));
            break;
        }
    }
    return QIcon(pm);
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pm = canvas(size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Example: a 16-pixel icon scales by 0.5, so the 30-unit frame becomes 15 pixels.
        p.scale(size / 32.0, size / 32.0);
        p.setPen(QPen(QColor(0x33, 0x44, 0x55), 2));
        p.setBrush(QColor(0xfd, 0xfd, 0xf6));
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 3, 3);
        p.setPen(QPen(QColor(0x33, 0x44, 0x55), 1.5));
        p.drawLine(QPointF(5, 26), QPointF(28, 26));
        p.drawLine(QPointF(5, 26), QPointF(5, 5));
        QPainterPath curve(QPointF(6, 10));
        curve.cubicTo(QPointF(9, 10), QPointF(10, 22), QPointF(13, 22));
        curve.cubicTo(QPointF(16, 22), QPointF(16, 8), QPointF(19, 8));
        curve.cubicTo(QPointF(22, 8), QPointF(23, 19), QPointF(27, 19));
        p.setPen(QPen(QColor(0xc0, 0x26, 0x2d), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(curve);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1b, 0x6a, 0xc9));
        // The dots sit on the points where the curve's three cubic segments end.
        for (QPointF c : {QPointF(13, 22), QPointF(19, 8), QPointF(27, 19)}) p.drawEllipse(c, 1.6, 1.6);
        // The painter is finished before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace vq::ui
