/*
 * Draws small icons from fixed coordinates on a 24 by 24 grid. paintMediaIcon() has
 * paintOnIconGrid() prepare the painter for the target box and run drawIcon(), which picks the
 * strokes by icon. Outlines use the pen that is already on the painter; solid shapes switch to a
 * plain brush and put the old state back, so strokes after them are unaffected. Some icons are
 * handed on to paintAppIcon().
 */
#include "core/ui/media_icons.h"

#include "core/ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace ravolin {

namespace {

// A page with a folded corner, the base of the file icons.
void drawPage(QPainter& p) {
    QPainterPath page;
    page.moveTo(6, 3);
    page.lineTo(14, 3);
    page.lineTo(19, 8);
    page.lineTo(19, 21);
    page.lineTo(6, 21);
    page.closeSubpath();
    p.drawPath(page);
    // The fold: these two lines meet at (14, 8), inside the corner cut from (14, 3) to (19, 8).
    p.drawLine(QPointF(14, 3), QPointF(14, 8));
    p.drawLine(QPointF(14, 8), QPointF(19, 8));
}

void fillTriangle(QPainter& p, const QColor& color, QPointF a, QPointF b, QPointF c) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF{a, b, c});
    p.restore();
}

void drawIcon(QPainter& p, MediaIcon icon, const QColor& color) {
    // There is no default case: a new MediaIcon value draws nothing until it gets a case here.
    switch (icon) {
    case MediaIcon::pictureAsPdf: {
        drawPage(p);
        QFont font = p.font();
        font.setPixelSize(6);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(6, 11, 13, 8), Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    }
    case MediaIcon::description:
        drawPage(p);
        p.drawLine(QPointF(9, 12), QPointF(16, 12));
        p.drawLine(QPointF(9, 15), QPointF(16, 15));
        p.drawLine(QPointF(9, 18), QPointF(13, 18));
        break;
    case MediaIcon::tableChart:
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.drawLine(QPointF(4, 9.5), QPointF(20, 9.5));
        p.drawLine(QPointF(4, 15), QPointF(20, 15));
        p.drawLine(QPointF(10, 9.5), QPointF(10, 20));
        break;
    case MediaIcon::slideshow:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        // The pen's colour is read before fillTriangle() sets the pen to none.
        fillTriangle(p, p.pen().color(), {10, 8.5}, {10, 15.5}, {15.5, 12});
        break;
    case MediaIcon::folderZip: {
        QPainterPath folder;
        folder.moveTo(3, 6);
        folder.lineTo(9, 6);
        folder.lineTo(11, 8);
        folder.lineTo(21, 8);
        folder.lineTo(21, 19);
        folder.lineTo(3, 19);
        folder.closeSubpath();
        p.drawPath(folder);
        // Four teeth of the zip, at y = 10, 12.5, 15 and 17.5.
        for (qreal y = 10; y < 18; y += 2.5) {
            p.drawLine(QPointF(15, y), QPointF(17, y));
        }
        break;
    }
    case MediaIcon::audioFile:
        drawPage(p);
        p.drawEllipse(QPointF(11, 17), 1.8, 1.8);
        // The stem starts at the right edge of the note head: 11 + 1.8 = 12.8.
        p.drawLine(QPointF(12.8, 17), QPointF(12.8, 11));
        p.drawLine(QPointF(12.8, 11), QPointF(15.5, 12));
        break;
    case MediaIcon::image:
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.drawPolyline(QPolygonF{{4, 17}, {9, 12}, {13, 16}, {15, 14}, {20, 19}});
        p.drawEllipse(QPointF(15, 9), 1.6, 1.6);
        break;
    case MediaIcon::movie:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawLine(QPointF(3, 9), QPointF(21, 9));
        p.drawLine(QPointF(8, 5), QPointF(10, 9));
        p.drawLine(QPointF(13, 5), QPointF(15, 9));
        break;
    case MediaIcon::insertDriveFile:
        drawPage(p);
        break;
    case MediaIcon::playCircle:
        p.save();
        p.setPen(Qt::NoPen);
        // A translucent dark disc sets the symbol off from a bright picture; it goes first so that
        // the ring and triangle lie on it.
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.restore();
        p.drawEllipse(QPointF(12, 12), 10, 10);
        fillTriangle(p, color, {9.5, 7.5}, {9.5, 16.5}, {17, 12});
        break;
    case MediaIcon::play:
        fillTriangle(p, color, {7, 4.5}, {7, 19.5}, {19.5, 12});
        break;
    case MediaIcon::close:
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case MediaIcon::photoLibrary:
        p.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        // A second sheet behind the first: just its left and bottom edges show.
        p.drawPolyline(QPolygonF{{3, 7}, {3, 21}, {17, 21}});
        p.drawPolyline(QPolygonF{{7, 14}, {11, 10}, {14, 13}, {16, 11}, {21, 15}});
        break;
    case MediaIcon::camera:
        p.drawRoundedRect(QRectF(3, 7, 18, 13), 2.5, 2.5);
        p.drawPolyline(QPolygonF{{8, 7}, {9.5, 4.5}, {14.5, 4.5}, {16, 7}});
        p.drawEllipse(QPointF(12, 13.5), 3.5, 3.5);
        break;
    case MediaIcon::videoCamera:
        p.drawRoundedRect(QRectF(3, 6.5, 13, 11), 2, 2);
        p.drawPolygon(QPolygonF{{16, 10.5}, {21, 7.5}, {21, 16.5}, {16, 13.5}});
        break;
    case MediaIcon::attachFile: {
        QPainterPath clip;
        clip.moveTo(16.5, 7);
        clip.lineTo(16.5, 17);
        // Angles are in degrees from three o'clock, counter-clockwise when positive, so 0 with
        // -180 runs along the bottom from right to left, and 180 with -180 over the top from left
        // to right. arcTo() joins the current point to the arc's start with a line, which closes
        // small gaps such as (16.5, 17) to (16.5, 17.25).
        clip.arcTo(QRectF(8, 13, 8.5, 8.5), 0, -180);
        clip.lineTo(8, 5.5);
        clip.arcTo(QRectF(8, 2.5, 6, 6), 180, -180);
        clip.lineTo(14, 16);
        clip.arcTo(QRectF(10.5, 14, 3.5, 3.5), 0, -180);
        clip.lineTo(10.5, 7);
        p.drawPath(clip);
        break;
    }
    case MediaIcon::reply: {
        QPainterPath arrow;
        arrow.moveTo(10, 5);
        arrow.lineTo(4, 11);
        arrow.lineTo(10, 17);
        p.drawPath(arrow);
        QPainterPath tail;
        tail.moveTo(4, 11);
        tail.lineTo(13, 11);
        // Control point (20, 11) makes the tail leave level and arrive at (20, 19) going straight
        // down.
        tail.quadTo(20, 11, 20, 19);
        p.drawPath(tail);
        break;
    }
    case MediaIcon::doneAll:
        p.drawPolyline(QPolygonF{{2, 12.5}, {6.5, 17}, {15, 8}});
        // The second tick's short arm begins at (11, 16), to the right of the first tick's long
        // arm, so the two do not cross.
        p.drawPolyline(QPolygonF{{11, 16}, {12, 17}, {21.5, 7}});
        break;
    case MediaIcon::download:
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        p.drawPolyline(QPolygonF{{7, 10.5}, {12, 15.5}, {17, 10.5}});
        p.drawLine(QPointF(5, 20), QPointF(19, 20));
        break;
    case MediaIcon::deleteBin:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF{{9, 6.5}, {9.5, 3.5}, {14.5, 3.5}, {15, 6.5}});
        p.drawPolyline(QPolygonF{{6, 6.5}, {7, 20.5}, {17, 20.5}, {18, 6.5}});
        p.drawLine(QPointF(10.2, 10), QPointF(10.2, 17));
        p.drawLine(QPointF(13.8, 10), QPointF(13.8, 17));
        break;
    case MediaIcon::flag:
        p.drawLine(QPointF(5.5, 3), QPointF(5.5, 21));
        p.drawPolygon(QPolygonF{{5.5, 4}, {19, 4}, {16, 8.5}, {19, 13}, {5.5, 13}});
        break;
    case MediaIcon::refresh: {
        QPainterPath arc;
        // arcMoveTo() starts the path on the circle; without it arcTo() would draw a line from (0,
        // 0). The arc runs from 60 to 340 degrees, leaving an 80 degree gap on the right with the
        // arrow head at its upper end.
        arc.arcMoveTo(QRectF(4, 4, 16, 16), 60);
        arc.arcTo(QRectF(4, 4, 16, 16), 60, 280);
        p.drawPath(arc);
        p.drawPolyline(QPolygonF{{14.5, 3}, {16.5, 5.5}, {14, 7.5}});
        break;
    }
    case MediaIcon::emoji: {
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(9, 10), 1.3, 1.3);
        p.drawEllipse(QPointF(15, 10), 1.3, 1.3);
        p.restore();
        QPainterPath smile;
        smile.arcMoveTo(QRectF(8, 9, 8, 7), 200);
        // From 200 to 340 degrees by way of 270, which is the bottom of the ellipse.
        smile.arcTo(QRectF(8, 9, 8, 7), 200, 140);
        p.drawPath(smile);
        break;
    }
    case MediaIcon::keyboard:
        p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 5; ++column) {
                // Keys at x = 6, 9, 12, 15, 18 and y = 9.5, 12.3; a point is as large as the pen
                // is wide.
                p.drawPoint(QPointF(6 + 3 * column, 9.5 + 2.8 * row));
            }
        }
        p.drawLine(QPointF(8, 15), QPointF(16, 15));
        break;
    case MediaIcon::bell:
        // The whole grid is passed as the box, so the app icon is drawn over the same area as the
        // icons above.
        paintAppIcon(p, AppIcon::bell, QRectF(0, 0, 24, 24), color);
        break;
    case MediaIcon::bellOff:
        paintAppIcon(p, AppIcon::mutedBell, QRectF(0, 0, 24, 24), color);
        break;
    case MediaIcon::schedule:
        paintAppIcon(p, AppIcon::schedule, QRectF(0, 0, 24, 24), color);
        break;
    case MediaIcon::shield:
        paintAppIcon(p, AppIcon::shield, QRectF(0, 0, 24, 24), color);
        break;
    case MediaIcon::personRemove:
        paintAppIcon(p, AppIcon::personRemove, QRectF(0, 0, 24, 24), color);
        break;
    }
}

} // namespace

void paintMediaIcon(QPainter& painter, MediaIcon icon, const QRectF& box, const QColor& color) {
    paintOnIconGrid(painter, box, color, [&](QPainter& p) { drawIcon(p, icon, color); });
}

} // namespace ravolin
