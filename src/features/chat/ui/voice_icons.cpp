/*
 * Draws the voice icons from vector shapes, so that they scale to any box. paintVoiceIcon first
 * maps the 24-unit grid onto the box and sets up the pen, and drawIcon then strokes or fills in
 * grid units. The painter is saved before and restored after, so the caller gets back its own pen,
 * brush and transform.
 */
#include "features/chat/ui/voice_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace ravolin {

namespace {

// Stroke width on the 24-unit grid, as the app's line icons.
constexpr qreal kStroke = 1.9;

// Odd-even filling turns a shape added inside the circle into a hole, because its points are
// enclosed twice. The play and pause icons depend on this rule for their cut-outs.
QPainterPath disc() {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(QPointF(12, 12), 10, 10);
    return path;
}

void drawIcon(QPainter& p, VoiceIcon icon, const QColor& color) {
    switch (icon) {
    case VoiceIcon::microphone: {
        QPainterPath capsule;
        // The radius 3.2 is half the width 6.4, which makes both ends half circles.
        capsule.addRoundedRect(QRectF(8.8, 2.8, 6.4, 11.4), 3.2, 3.2);
        p.fillPath(capsule, color);
        QPainterPath cup;
        cup.moveTo(5.6, 11);
        // The two curves mirror each other about x = 12: the cup's ends at 5.6 and 18.4 are both
        // 6.4 away from it.
        cup.cubicTo(5.6, 15, 8.4, 17.7, 12, 17.7);
        cup.cubicTo(15.6, 17.7, 18.4, 15, 18.4, 11);
        p.drawPath(cup);
        p.drawLine(QPointF(12, 17.7), QPointF(12, 21));
        p.drawLine(QPointF(9, 21), QPointF(15, 21));
        break;
    }
    case VoiceIcon::deleteOutline: {
        p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
        QPainterPath handle;
        handle.moveTo(9.5, 6.5);
        handle.lineTo(9.5, 4.8);
        handle.quadTo(9.5, 3.8, 10.5, 3.8);
        handle.lineTo(13.5, 3.8);
        handle.quadTo(14.5, 3.8, 14.5, 4.8);
        handle.lineTo(14.5, 6.5);
        p.drawPath(handle);
        QPainterPath body;
        body.moveTo(6.5, 6.5);
        body.lineTo(7.4, 18.8);
        body.quadTo(7.5, 20.3, 9, 20.3);
        body.lineTo(15, 20.3);
        body.quadTo(16.5, 20.3, 16.6, 18.8);
        body.lineTo(17.5, 6.5);
        p.drawPath(body);
        p.drawLine(QPointF(10.3, 10), QPointF(10.3, 16.8));
        p.drawLine(QPointF(13.7, 10), QPointF(13.7, 16.8));
        break;
    }
    case VoiceIcon::playFilled: {
        QPainterPath path = disc();
        path.addPolygon(QPolygonF({QPointF(9.8, 7.6), QPointF(16.6, 12), QPointF(9.8, 16.4)}));
        // addPolygon leaves the triangle open after its third point; this adds the last edge.
        path.closeSubpath();
        p.fillPath(path, color);
        break;
    }
    case VoiceIcon::pauseFilled: {
        QPainterPath path = disc();
        path.addRoundedRect(QRectF(8.6, 7.6, 2.5, 8.8), 0.6, 0.6);
        path.addRoundedRect(QRectF(12.9, 7.6, 2.5, 8.8), 0.6, 0.6);
        p.fillPath(path, color);
        break;
    }
    }
}

} // namespace

void paintVoiceIcon(QPainter& painter, VoiceIcon icon, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the size and the icon is centred: a 48 by 24 box gives side 24,
    // starting 12 to the right of the box's left edge.
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    // Scaling after the move keeps the offset in the caller's units. The stroke scales too: at
    // side 48 its width of 1.9 becomes 3.8.
    painter.scale(side / 24.0, side / 24.0);
    QPen pen(color, kStroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // A brush left by the caller would otherwise fill the outlined cup and bin.
    painter.setBrush(Qt::NoBrush);
    drawIcon(painter, icon, color);
    painter.restore();
}

} // namespace ravolin
