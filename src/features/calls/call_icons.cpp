/*
 * Draws the call icons, either by passing on to the shared app and media icons or with strokes of
 * its own. paintCallIcon() picks the way for each icon; the draw functions above it work in grid
 * units and run through paintOnIconGrid(), which is given the target box and the color. The off
 * variants lay a slash over the normal icon.
 */
#include "features/calls/call_icons.h"

#include "core/ui/app_icon.h"
#include "core/ui/media_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace ravolin {

namespace {

// The slash across an icon that is off, corner to corner.
void drawSlash(QPainter& p) {
    p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
}

void drawSpeaker(QPainter& p, const QColor& color, int waves) {
    QPainterPath body;
    body.moveTo(3.5, 9.5);
    body.lineTo(7.5, 9.5);
    body.lineTo(12, 5.5);
    body.lineTo(12, 18.5);
    body.lineTo(7.5, 14.5);
    body.lineTo(3.5, 14.5);
    body.closeSubpath();
    p.fillPath(body, color);
    p.drawPath(body);
    // Qt counts arc angles in sixteenths of a degree from three o'clock, counterclockwise. From
    // -50 over 100 degrees the arc ends at +50, so the wave opens evenly to the right.
    p.drawArc(QRectF(10.5, 8.5, 7, 7), -50 * 16, 100 * 16);
    if (waves > 1) {
        p.drawArc(QRectF(9, 4.5, 12, 15), -55 * 16, 110 * 16);
    }
}

void drawCameraSwitch(QPainter& p) {
    p.drawRoundedRect(QRectF(3, 7, 18, 13), 2.5, 2.5);
    p.drawPolyline(QPolygonF{{8, 7}, {9.5, 4.5}, {14.5, 4.5}, {16, 7}});
    // Two arrows chasing each other round the lens.
    p.drawArc(QRectF(8, 9.5, 8, 8), 30 * 16, 150 * 16);
    // The first arc covers 30 to 180 degrees and this one 210 to 360, which leaves two gaps of 30
    // degrees for the arrowheads. The heads mirror each other through the lens centre at (12,
    // 13.5).
    p.drawArc(QRectF(8, 9.5, 8, 8), 210 * 16, 150 * 16);
    p.drawPolyline(QPolygonF{{14.2, 9.8}, {15.5, 11.5}, {17.2, 10.4}});
    p.drawPolyline(QPolygonF{{9.8, 17.2}, {8.5, 15.5}, {6.8, 16.6}});
}

void drawOpenInFull(QPainter& p) {
    p.drawPolyline(QPolygonF{{14, 4}, {20, 4}, {20, 10}});
    p.drawLine(QPointF(20, 4), QPointF(13.5, 10.5));
    p.drawPolyline(QPolygonF{{10, 20}, {4, 20}, {4, 14}});
    p.drawLine(QPointF(4, 20), QPointF(10.5, 13.5));
}

void drawSyncArrows(QPainter& p) {
    // The arcs run from 20 to 170 and from 200 to 350 degrees. The arrowheads mirror each other
    // through (12, 12): (17.5, 3.5) becomes (6.5, 20.5).
    p.drawArc(QRectF(4.5, 4.5, 15, 15), 20 * 16, 150 * 16);
    p.drawArc(QRectF(4.5, 4.5, 15, 15), 200 * 16, 150 * 16);
    p.drawPolyline(QPolygonF{{17.5, 3.5}, {19, 7.5}, {15, 8}});
    p.drawPolyline(QPolygonF{{6.5, 20.5}, {5, 16.5}, {9, 16}});
}

void drawSyncProblem(QPainter& p) {
    drawSyncArrows(p);
    p.drawLine(QPointF(12, 8.5), QPointF(12, 12.5));
    p.drawPoint(QPointF(12, 15.5));
}

void drawChevronDown(QPainter& p) {
    p.drawPolyline(QPolygonF{{6, 9}, {12, 15}, {18, 9}});
}

} // namespace

void paintCallIcon(QPainter& painter, CallIcon icon, const QRectF& box, const QColor& color) {
    switch (icon) {
    case CallIcon::handset: paintAppIcon(painter, AppIcon::call, box, color); return;
    case CallIcon::hangUp: {
        painter.save();
        // Turns the handset about the middle of the box; without the two translations it would
        // swing round the painter's origin and leave the box. save() and restore() keep the turn
        // from the caller's later drawing.
        painter.translate(box.center());
        painter.rotate(135);
        painter.translate(-box.center());
        paintAppIcon(painter, AppIcon::call, box, color);
        painter.restore();
        return;
    }
    case CallIcon::videoCamera: paintMediaIcon(painter, MediaIcon::videoCamera, box, color); return;
    case CallIcon::videoCameraOff:
        paintMediaIcon(painter, MediaIcon::videoCamera, box, color);
        paintOnIconGrid(painter, box, color, drawSlash);
        return;
    case CallIcon::microphone: paintAppIcon(painter, AppIcon::microphone, box, color); return;
    case CallIcon::microphoneOff:
        paintAppIcon(painter, AppIcon::microphone, box, color);
        paintOnIconGrid(painter, box, color, drawSlash);
        return;
    // The lambda brings in the color and the number of waves, as the grid callback receives only
    // the painter.
    case CallIcon::speakerLoud: paintOnIconGrid(painter, box, color, [&](QPainter& p) { drawSpeaker(p, color, 2); }); return;
    case CallIcon::speakerQuiet: paintOnIconGrid(painter, box, color, [&](QPainter& p) { drawSpeaker(p, color, 1); }); return;
    case CallIcon::cameraSwitch: paintOnIconGrid(painter, box, color, drawCameraSwitch); return;
    case CallIcon::openInFull: paintOnIconGrid(painter, box, color, drawOpenInFull); return;
    case CallIcon::people: paintAppIcon(painter, AppIcon::people, box, color); return;
    case CallIcon::sync: paintOnIconGrid(painter, box, color, drawSyncArrows); return;
    case CallIcon::syncProblem: paintOnIconGrid(painter, box, color, drawSyncProblem); return;
    case CallIcon::chevronDown: paintOnIconGrid(painter, box, color, drawChevronDown); return;
    }
}

} // namespace ravolin
