/*
 * Draws the app's icons as vector figures on a 24 by 24 grid, scaled to the box asked for.
 * paintOnIconGrid() sets up the transform, a round pen and an empty brush, then runs a drawing
 * callback; paintAppIcon() passes it drawIcon(), whose switch holds the figures. Outlines use that
 * painter state as it stands, while filled parts bring their own brush or fill a path directly.
 * AppIconView is the widget form: it keeps an icon and a colour role and looks the colour up when
 * it paints.
 */
#include "core/ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace ravolin {

namespace {

// Stroke width on the 24-unit grid.
constexpr qreal kStroke = 1.9;

QPainterPath roundedRectPath(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// The lids are two quadratic curves between the corners (2, 12) and (22, 12). Such a curve gets
// only half way to its control point, so with a control at y = 2.5 the upper lid peaks at 7.25,
// and the lower one mirrors it at 16.75. The iris, from 8.8 to 15.2, fits between them.
void strokeEye(QPainter& p) {
    QPainterPath lid;
    lid.moveTo(2, 12);
    lid.quadTo(12, 2.5, 22, 12);
    lid.quadTo(12, 21.5, 2, 12);
    lid.closeSubpath();
    p.drawPath(lid);
    p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
}

// A person's head and shoulders around x, the shoulders halfWidth to each side, down to bottom.
void strokePerson(QPainter& p, qreal x, qreal headRadius, qreal halfWidth, qreal bottom) {
    // The head's centre and the top of the shoulders, y = 14, are fixed, so headRadius decides the
    // gap: at 3.6 the head's stroke ends at 12.55 and the shoulders' begins at 13.05.
    p.drawEllipse(QPointF(x, 8), headRadius, headRadius);
    QPainterPath body;
    body.moveTo(x - halfWidth, bottom);
    // The two curves mirror each other around x. Their control points next to the top lie level at
    // y = 14, so the halves join there without a corner.
    body.cubicTo(x - halfWidth, 16, x - halfWidth / 2.4, 14, x, 14);
    body.cubicTo(x + halfWidth / 2.4, 14, x + halfWidth, 16, x + halfWidth, bottom);
    p.drawPath(body);
}

// A telephone handset, earpiece at the top left.
QPainterPath handsetPath() {
    // The outline runs clockwise: the earpiece, the inner curve to the mouthpiece at the lower
    // right, then the long outer curve back to the start. It is returned rather than drawn, for
    // call and addCall to share.
    QPainterPath handset;
    handset.moveTo(6.6, 3.8);
    handset.lineTo(9, 3.8);
    handset.lineTo(10.3, 8.2);
    handset.lineTo(8.4, 10);
    handset.cubicTo(9.5, 12.3, 11.7, 14.5, 14, 15.6);
    handset.lineTo(15.8, 13.7);
    handset.lineTo(20.2, 15);
    handset.lineTo(20.2, 17.4);
    handset.cubicTo(20.2, 18.9, 19, 20.2, 17.4, 20.1);
    handset.cubicTo(10, 19.6, 4.4, 14, 3.9, 6.6);
    handset.cubicTo(3.8, 5, 5.1, 3.8, 6.6, 3.8);
    handset.closeSubpath();
    return handset;
}

// A video camera's body and lens cone, moved down by dy.
void strokeVideoCamera(QPainter& p, qreal dy) {
    // The bottom edge stays at y = 17.5, so dy shortens the body: 0 makes it 11 units tall, 5
    // makes it 6.
    p.drawRoundedRect(QRectF(3, 6.5 + dy, 13, 11 - dy), 2, 2);
    // The cone's upper left corner moves by half of dy to stay above the lower left one at y =
    // 13.5: dy = 5 puts it at 13, where the full shift would put it at 15.5 and cross the sides.
    p.drawPolygon(QPolygonF{{16, 10.5 + dy / 2}, {21, 7.5 + dy}, {21, 16.5}, {16, 13.5}});
}

// A full disc, out of which a filled icon's figure is cut.
QPainterPath disc() {
    QPainterPath path;
    // With odd-even filling, a figure added inside the disc becomes a hole, since its points are
    // covered twice. Figures added this way must not overlap each other, or the overlap would be
    // filled again.
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(QPointF(12, 12), 10, 10);
    return path;
}

// Expects the painter as paintOnIconGrid() prepares it: grid units, a pen in color, no brush. The
// colour is passed as well because filled parts need it for their brush.
void drawIcon(QPainter& p, AppIcon icon, const QColor& color) {
    // The pen is off for a dot, or half its stroke would be added to the radius: 1.25 would come
    // out as 2.2. The restore gives the pen back to whatever is drawn next.
    const auto dot = [&](qreal x, qreal y, qreal r) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(x, y), r, r);
        p.restore();
    };
    switch (icon) {
    case AppIcon::add:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case AppIcon::apple: {
        // A filled mark: the bitten apple with its leaf.
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath body;
        body.moveTo(12, 7.6);
        body.cubicTo(13.4, 7.6, 14.6, 6.8, 16.3, 6.8);
        body.cubicTo(17.6, 6.8, 19, 7.5, 19.9, 8.8);
        // The bite: both control points lie left of the curve's ends, which pulls the right edge
        // in to about x = 18.3.
        body.cubicTo(17.6, 10.1, 17.9, 13.6, 20.3, 14.7);
        body.cubicTo(19.6, 16.8, 18, 20.6, 16, 20.6);
        body.cubicTo(14.6, 20.6, 14.3, 19.8, 12.6, 19.8);
        body.cubicTo(10.9, 19.8, 10.3, 20.6, 9, 20.6);
        body.cubicTo(6.8, 20.6, 3.9, 16.4, 3.9, 12.6);
        body.cubicTo(3.9, 8.9, 6.3, 6.9, 8.6, 6.9);
        body.cubicTo(10, 6.9, 11, 7.6, 12, 7.6);
        body.closeSubpath();
        p.drawPath(body);
        QPainterPath leaf;
        // The leaf is two curves between the same two tips. It ends at y = 6.4, above the dip in
        // the apple's top at 7.6, so the shapes stay apart.
        leaf.moveTo(12.2, 6.4);
        leaf.cubicTo(12, 4.6, 13.6, 2.9, 15.4, 2.6);
        leaf.cubicTo(15.6, 4.5, 13.9, 6.3, 12.2, 6.4);
        leaf.closeSubpath();
        p.drawPath(leaf);
        p.restore();
        break;
    }
    case AppIcon::arrowForward:
        // The shaft stops half a unit short of the tip at x = 19, so its round cap stays inside
        // the head's joint. arrowBack does the same on the other side.
        p.drawLine(QPointF(5, 12), QPointF(18.5, 12));
        p.drawPolyline(QPolygonF({QPointF(13, 6), QPointF(19, 12), QPointF(13, 18)}));
        break;
    case AppIcon::article:
        p.drawPath(roundedRectPath(4.5, 3.5, 15, 17, 2.5));
        p.drawLine(QPointF(8, 8.5), QPointF(16, 8.5));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(8, 15.5), QPointF(13, 15.5));
        break;
    case AppIcon::arrowBack:
        p.drawLine(QPointF(19, 12), QPointF(5.5, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
        break;
    case AppIcon::bell:
    case AppIcon::mutedBell: {
        QPainterPath body;
        // The bell's body is left open below; the rim line at the same y = 16.5 closes it and runs
        // 2 units past each side.
        body.moveTo(6, 16.5);
        body.lineTo(6, 11);
        body.cubicTo(6, 7, 8.5, 4.5, 12, 4.5);
        body.cubicTo(15.5, 4.5, 18, 7, 18, 11);
        body.lineTo(18, 16.5);
        p.drawPath(body);
        p.drawLine(QPointF(4, 16.5), QPointF(20, 16.5));
        p.drawLine(QPointF(10, 20), QPointF(14, 20));
        if (icon == AppIcon::mutedBell) {
            // The slash lies over the bell without cutting a gap in it, as in cloudOff, which uses
            // the same end points.
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        }
        break;
    }
    case AppIcon::block:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The slash ends on the circle: 6.4 units from the centre on both axes is about 9.05 along
        // the diagonal, against a radius of 9.
        p.drawLine(QPointF(5.6, 5.6), QPointF(18.4, 18.4));
        break;
    case AppIcon::brokenImage: {
        // The picture is torn into two pieces. Points on the lower tear lie 4.5 units below those
        // on the upper one, such as (9, 12.5) under (9, 8), so both edges have to be changed
        // together to keep the crack even.
        QPainterPath top;
        top.moveTo(4, 13);
        top.lineTo(4, 6);
        top.quadTo(4, 4, 6, 4);
        top.lineTo(18, 4);
        top.quadTo(20, 4, 20, 6);
        top.lineTo(20, 11);
        top.lineTo(17, 8);
        top.lineTo(13, 12);
        top.lineTo(9, 8);
        top.lineTo(4, 13);
        p.drawPath(top);
        QPainterPath bottom;
        bottom.moveTo(4, 17.5);
        bottom.lineTo(9, 12.5);
        bottom.lineTo(13, 16.5);
        bottom.lineTo(17, 12.5);
        bottom.lineTo(20, 15.5);
        bottom.lineTo(20, 18);
        bottom.quadTo(20, 20, 18, 20);
        bottom.lineTo(6, 20);
        bottom.quadTo(4, 20, 4, 18);
        bottom.closeSubpath();
        p.drawPath(bottom);
        break;
    }
    case AppIcon::call:
        p.drawPath(handsetPath());
        break;
    case AppIcon::chat: {
        QPainterPath bubble;
        bubble.moveTo(7, 4);
        bubble.lineTo(17, 4);
        // The sharp corner itself is the control point, so the curve leaves and meets the straight
        // edges without a kink.
        bubble.quadTo(20.5, 4, 20.5, 7.5);
        bubble.lineTo(20.5, 13.5);
        bubble.quadTo(20.5, 17, 17, 17);
        bubble.lineTo(11, 17);
        // The tail: down from the bottom edge to a point at the lower left, then straight up again
        // into the last rounded corner.
        bubble.lineTo(6.5, 20.5);
        bubble.lineTo(6.5, 17);
        bubble.quadTo(3.5, 16.8, 3.5, 13.5);
        bubble.lineTo(3.5, 7.5);
        bubble.quadTo(3.5, 4, 7, 4);
        bubble.closeSubpath();
        p.drawPath(bubble);
        break;
    }
    case AppIcon::check:
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}));
        break;
    case AppIcon::chevronRight:
        p.drawPolyline(QPolygonF({QPointF(9.5, 6), QPointF(15.5, 12), QPointF(9.5, 18)}));
        break;
    case AppIcon::cloudOff: {
        QPainterPath cloud;
        cloud.moveTo(7, 18.5);
        cloud.cubicTo(4.5, 18.5, 2.8, 16.7, 2.8, 14.4);
        cloud.cubicTo(2.8, 12.2, 4.4, 10.6, 6.4, 10.4);
        cloud.cubicTo(7, 7.4, 9.4, 5.4, 12.3, 5.4);
        cloud.cubicTo(15.3, 5.4, 17.6, 7.6, 18, 10.5);
        cloud.cubicTo(20, 10.8, 21.3, 12.5, 21.3, 14.5);
        cloud.cubicTo(21.3, 16.7, 19.6, 18.5, 17.3, 18.5);
        // Closing the path draws the cloud's flat base, from (17.3, 18.5) back to (7, 18.5).
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    }
    case AppIcon::doneAll:
        p.drawPolyline(QPolygonF({QPointF(2, 12.5), QPointF(6.8, 17.3), QPointF(16, 7)}));
        // The second tick has only a stub of its short leg. A full one would start at (7.8, 12.5)
        // and cross the first tick's long leg.
        p.drawPolyline(QPolygonF({QPointF(11.5, 16.2), QPointF(12.6, 17.3), QPointF(22, 7)}));
        break;
    case AppIcon::edit: {
        QPainterPath pencil;
        pencil.moveTo(4, 20);
        pencil.lineTo(4.6, 16.2);
        pencil.lineTo(15.6, 5.2);
        pencil.quadTo(17, 3.8, 18.4, 5.2);
        pencil.lineTo(18.8, 5.6);
        pencil.quadTo(20.2, 7, 18.8, 8.4);
        pencil.lineTo(7.8, 19.4);
        pencil.closeSubpath();
        p.drawPath(pencil);
        // Both ends lie on the pencil's long edges, where x + y is 20.8 on one side and 27.2 on
        // the other. If the edges move, this line has to follow.
        p.drawLine(QPointF(13.8, 7), QPointF(17, 10.2));
        break;
    }
    case AppIcon::close:
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case AppIcon::errorOutline:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The stem's round cap reaches y = 13.95 and the dot begins at 15.05, which keeps them
        // apart as an exclamation mark. info turns the same arrangement upside down.
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        dot(12, 16.3, 1.25);
        break;
    case AppIcon::eye:
        strokeEye(p);
        break;
    case AppIcon::eyeOff:
        strokeEye(p);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case AppIcon::info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        dot(12, 7.8, 1.25);
        break;
    case AppIcon::lock: {
        p.drawPath(roundedRectPath(5, 10, 14, 10.5, 2.5));
        // The shackle is an open path whose legs stand on the top edge of the body at y = 10.
        QPainterPath shackle;
        shackle.moveTo(8, 10);
        shackle.lineTo(8, 7.5);
        shackle.cubicTo(8, 5, 9.8, 3.5, 12, 3.5);
        shackle.cubicTo(14.2, 3.5, 16, 5, 16, 7.5);
        shackle.lineTo(16, 10);
        p.drawPath(shackle);
        dot(12, 15.2, 1.3);
        break;
    }
    case AppIcon::mail:
        p.drawPath(roundedRectPath(3, 5, 18, 14, 2.5));
        p.drawPolyline(QPolygonF({QPointF(3.8, 6.8), QPointF(12, 12.8), QPointF(20.2, 6.8)}));
        break;
    case AppIcon::more:
        dot(6, 12, 1.7);
        dot(12, 12, 1.7);
        dot(18, 12, 1.7);
        break;
    case AppIcon::people: {
        p.drawEllipse(QPointF(9, 8), 3.3, 3.3);
        QPainterPath body;
        body.moveTo(2.5, 19.5);
        body.cubicTo(2.5, 16, 5.3, 14, 9, 14);
        body.cubicTo(12.7, 14, 15.5, 16, 15.5, 19.5);
        p.drawPath(body);
        // The person behind is only the right side of a head and one shoulder, so these strokes do
        // not run through the figure in front.
        QPainterPath head;
        head.moveTo(15, 4.9);
        head.cubicTo(16.6, 5.3, 17.8, 6.6, 17.8, 8.2);
        head.cubicTo(17.8, 9.8, 16.6, 11.1, 15, 11.5);
        p.drawPath(head);
        QPainterPath side;
        side.moveTo(17.5, 14.3);
        side.cubicTo(19.8, 15, 21.5, 16.8, 21.5, 19.5);
        p.drawPath(side);
        break;
    }
    case AppIcon::person: {
        p.drawEllipse(QPointF(12, 8), 3.8, 3.8);
        QPainterPath body;
        body.moveTo(4.5, 20);
        body.cubicTo(4.5, 16.2, 7.8, 14, 12, 14);
        body.cubicTo(16.2, 14, 19.5, 16.2, 19.5, 20);
        p.drawPath(body);
        break;
    }
    case AppIcon::personSearch: {
        p.drawEllipse(QPointF(10, 8), 3.6, 3.6);
        QPainterPath body;
        body.moveTo(3, 20);
        body.cubicTo(3, 16.3, 6, 14, 10, 14);
        // The shoulders break off at x = 11 to leave room for the magnifying glass, whose ring
        // starts at 13.7.
        body.lineTo(11, 14.05);
        p.drawPath(body);
        p.drawEllipse(QPointF(16.5, 16), 2.8, 2.8);
        p.drawLine(QPointF(18.6, 18.1), QPointF(21, 20.5));
        break;
    }
    case AppIcon::reply: {
        QPainterPath arrow;
        arrow.moveTo(20, 18.5);
        arrow.cubicTo(20, 13, 16.5, 10, 11, 10);
        arrow.lineTo(4.5, 10);
        p.drawPath(arrow);
        p.drawPolyline(QPolygonF({QPointF(9.5, 5), QPointF(4.5, 10), QPointF(9.5, 15)}));
        break;
    }
    case AppIcon::microphone: {
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(8.8, 2.8, 6.4, 11.4), 3.2, 3.2);
        // fillPath() does not use the pen, so the capsule keeps its exact size. The corner radius
        // of 3.2 is half its width of 6.4, which makes the ends full half circles.
        p.fillPath(capsule, color);
        QPainterPath cup;
        cup.moveTo(5.6, 11);
        cup.cubicTo(5.6, 15, 8.4, 17.7, 12, 17.7);
        cup.cubicTo(15.6, 17.7, 18.4, 15, 18.4, 11);
        p.drawPath(cup);
        p.drawLine(QPointF(12, 17.7), QPointF(12, 21));
        p.drawLine(QPointF(9, 21), QPointF(15, 21));
        break;
    }
    case AppIcon::deleteOutline: {
        p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
        QPainterPath handle;
        handle.moveTo(9.5, 6.5);
        handle.lineTo(9.5, 4.8);
        handle.quadTo(9.5, 3.8, 10.5, 3.8);
        handle.lineTo(13.5, 3.8);
        handle.quadTo(14.5, 3.8, 14.5, 4.8);
        handle.lineTo(14.5, 6.5);
        p.drawPath(handle);
        // The can is open at the top, where its sides start from the lid line at y = 6.5.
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
    case AppIcon::playFilled: {
        QPainterPath path = disc();
        // The triangle lies wholly inside the disc, so it is cut out and the background shows
        // through; no second colour is needed.
        path.addPolygon(QPolygonF({QPointF(9.8, 7.6), QPointF(16.6, 12), QPointF(9.8, 16.4)}));
        path.closeSubpath();
        p.fillPath(path, color);
        break;
    }
    case AppIcon::pauseFilled: {
        QPainterPath path = disc();
        // The bars lie 3.4 units from the centre at their outer edges and do not touch, with the
        // first ending at x = 11.1 and the second starting at 12.9.
        path.addRoundedRect(QRectF(8.6, 7.6, 2.5, 8.8), 0.6, 0.6);
        path.addRoundedRect(QRectF(12.9, 7.6, 2.5, 8.8), 0.6, 0.6);
        p.fillPath(path, color);
        break;
    }
    case AppIcon::schedule:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.2, 14)}));
        break;
    case AppIcon::send: {
        // The rounded paper plane, filled.
        p.save();
        // Only the brush is changed. The pen still strokes the outline, which rounds the plane's
        // corners and makes it 0.95 units larger all round.
        p.setBrush(color);
        QPainterPath plane;
        plane.moveTo(4.2, 5.2);
        plane.quadTo(3.6, 3.9, 5, 4.3);
        plane.lineTo(20, 11.1);
        plane.quadTo(21, 12, 20, 12.9);
        plane.lineTo(5, 19.7);
        plane.quadTo(3.6, 20.1, 4.2, 18.8);
        plane.lineTo(6.6, 13);
        plane.lineTo(13, 12);
        plane.lineTo(6.6, 11);
        plane.closeSubpath();
        p.drawPath(plane);
        p.restore();
        break;
    }
    case AppIcon::addPhoto:
        p.drawPath(roundedRectPath(3, 7, 15, 12, 2.5));
        p.drawEllipse(QPointF(10.5, 13), 3, 3);
        p.drawLine(QPointF(19.5, 2.5), QPointF(19.5, 8.5));
        p.drawLine(QPointF(16.5, 5.5), QPointF(22.5, 5.5));
        break;
    case AppIcon::groupAdd:
        strokePerson(p, 8.5, 3.2, 6, 19.5);
        p.drawLine(QPointF(19, 8), QPointF(19, 15));
        p.drawLine(QPointF(15.5, 11.5), QPointF(22.5, 11.5));
        break;
    case AppIcon::logout:
        p.drawPolyline(QPolygonF{{13, 4}, {5, 4}, {5, 20}, {13, 20}});
        p.drawLine(QPointF(10, 12), QPointF(20.5, 12));
        p.drawPolyline(QPolygonF{{16.5, 8}, {20.5, 12}, {16.5, 16}});
        break;
    case AppIcon::personAdd:
    case AppIcon::personRemove:
        strokePerson(p, 10, 3.6, 7, 20);
        // This bar alone is the minus of personRemove; personAdd crosses it with an upright to
        // make a plus.
        p.drawLine(QPointF(16.5, 9), QPointF(22.5, 9));
        if (icon == AppIcon::personAdd) {
            p.drawLine(QPointF(19.5, 6), QPointF(19.5, 12));
        }
        break;
    case AppIcon::shield: {
        QPainterPath shape;
        shape.moveTo(12, 3);
        shape.lineTo(19.5, 6);
        shape.lineTo(19.5, 11.5);
        shape.cubicTo(19.5, 16, 16.3, 19.4, 12, 21);
        shape.cubicTo(7.7, 19.4, 4.5, 16, 4.5, 11.5);
        shape.lineTo(4.5, 6);
        shape.closeSubpath();
        p.drawPath(shape);
        break;
    }
    case AppIcon::search:
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        // The handle starts about 6.36 units from the lens centre, inside the stroke of the radius
        // 6 ring, so no gap shows between them.
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case AppIcon::settings: {
        // A gear: eight teeth around a ring, the hub open.
        QPainterPath gear;
        for (int tooth = 0; tooth < 8; ++tooth) {
            const qreal angle = tooth * 45.0;
            QTransform turn;
            // The tooth is described pointing up from the origin. QTransform applies the rotation
            // to the points first and the translation after it, so the tooth turns about the
            // gear's centre: at 90 degrees (0, -9) becomes (9, 0), then (21, 12). In the other
            // order it would swing around the grid's corner.
            turn.translate(12, 12);
            turn.rotate(angle);
            const QPolygonF outline({QPointF(-1.9, -9), QPointF(1.9, -9), QPointF(2.6, -6.6), QPointF(-2.6, -6.6)});
            gear.addPolygon(turn.map(outline));
            gear.closeSubpath();
        }
        gear.addEllipse(QPointF(12, 12), 6.8, 6.8);
        // The teeth reach into the ring, 6.6 against a radius of 6.8, so the raw path has crossing
        // edges; simplified() rebuilds it without them before it is stroked.
        p.drawPath(gear.simplified());
        p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
        break;
    }
    case AppIcon::badge:
        p.drawPath(roundedRectPath(2.5, 5, 19, 14, 2.5));
        p.drawEllipse(QPointF(8.5, 10.5), 2.2, 2.2);
        p.drawLine(QPointF(5.5, 15.5), QPointF(11.5, 15.5));
        p.drawLine(QPointF(14, 10), QPointF(18.5, 10));
        p.drawLine(QPointF(14, 14), QPointF(17.5, 14));
        break;
    case AppIcon::missedCall: {
        p.drawPolyline(QPolygonF{{4.5, 5.5}, {11, 12}, {17.5, 5.5}});
        p.drawPolyline(QPolygonF{{13.5, 5.5}, {17.5, 5.5}, {17.5, 9.5}});
        QPainterPath handset;
        handset.moveTo(2.5, 19.5);
        // The handset is a single arc here. With both control points at y = 14.5 it rises three
        // quarters of the way to them and peaks at 15.75, below the arrow's lowest point at 12.
        handset.cubicTo(7.5, 14.5, 16.5, 14.5, 21.5, 19.5);
        p.drawPath(handset);
        break;
    }
    case AppIcon::moon: {
        QPainterPath full;
        full.addEllipse(QPointF(11.5, 12.5), 8.5, 8.5);
        QPainterPath bite;
        bite.addEllipse(QPointF(16.5, 7.5), 7, 7);
        // The second circle lies 5 units up and to the right and reaches past the first one's
        // edge, so subtracting it leaves a crescent. The result is one outline, with no stroke
        // where the circles overlapped.
        p.drawPath(full.subtracted(bite));
        break;
    }
    case AppIcon::palette: {
        QPainterPath board;
        board.moveTo(12, 3);
        board.cubicTo(6.5, 3, 3, 7.2, 3, 12);
        board.cubicTo(3, 17, 7, 21, 12, 21);
        // Three curves turn from the bottom edge back up into the board as far as (15, 15), which
        // forms the notch at the lower right.
        board.cubicTo(13.4, 21, 14, 20.2, 14, 19.3);
        board.cubicTo(14, 18.2, 13, 17.6, 13, 16.6);
        board.cubicTo(13, 15.5, 13.9, 15, 15, 15);
        board.lineTo(17, 15);
        board.cubicTo(19.5, 15, 21, 13.3, 21, 11);
        board.cubicTo(21, 6.5, 17, 3, 12, 3);
        board.closeSubpath();
        p.drawPath(board);
        dot(7.5, 11.5, 1.3);
        dot(9.5, 7.5, 1.3);
        dot(14.5, 7.5, 1.3);
        dot(17, 11, 1.3);
        break;
    }
    case AppIcon::sun:
        p.drawEllipse(QPointF(12, 12), 4, 4);
        for (int ray = 0; ray < 8; ++ray) {
            // Turned about the centre in the same order as the gear's teeth. A ray's cap begins
            // 6.05 units out and the disc's stroke ends at 4.95, so they do not touch.
            QTransform turn;
            turn.translate(12, 12);
            turn.rotate(ray * 45.0);
            p.drawLine(turn.map(QPointF(0, -7)), turn.map(QPointF(0, -9.5)));
        }
        break;
    case AppIcon::videoCall:
        strokeVideoCamera(p, 0);
        break;
    case AppIcon::missedVideoCall:
        p.drawPolyline(QPolygonF{{4.5, 3.5}, {9, 8}, {13.5, 3.5}});
        p.drawPolyline(QPolygonF{{10.5, 3.5}, {13.5, 3.5}, {13.5, 6.5}});
        // The shift of 5 brings the camera's top down to y = 11.5, clear of the arrow, whose
        // lowest point is at 8.
        strokeVideoCamera(p, 5);
        break;
    case AppIcon::callMade:
        p.drawLine(QPointF(6, 18), QPointF(18, 6));
        p.drawPolyline(QPolygonF{{9, 6}, {18, 6}, {18, 15}});
        break;
    case AppIcon::callReceived:
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        p.drawPolyline(QPolygonF{{6, 9}, {6, 18}, {15, 18}});
        break;
    case AppIcon::addCall:
        p.drawPath(handsetPath());
        // The plus sits in the open space to the upper right of the handset's inner curve.
        p.drawLine(QPointF(17.5, 3), QPointF(17.5, 9));
        p.drawLine(QPointF(14.5, 6), QPointF(20.5, 6));
        break;
    }
}

} // namespace

void paintOnIconGrid(QPainter& painter, const QRectF& box, const QColor& color, const std::function<void(QPainter&)>& draw) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The grid stays square and is centred in the box: 48 by 32 gives a side of 32, an offset of 8
    // from the left and 0 from the top, and a scale of about 1.33.
    const qreal side = std::min(box.width(), box.height());
    // Moved before scaling, so the offset counts in the caller's units; after the scale it would
    // be multiplied too.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    // The width is in grid units and grows with the icon: 1.9 at a side of 24, 3.8 at 48.
    QPen pen(color, kStroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    // Undoes the transform, pen and brush set here, along with pen or brush changes draw left
    // behind.
    painter.restore();
}

void paintAppIcon(QPainter& painter, AppIcon icon, const QRectF& box, const QColor& color) {
    paintOnIconGrid(painter, box, color, [&](QPainter& p) { drawIcon(p, icon, color); });
}

AppIconView::AppIconView(AppIcon icon, int size, PaletteRole role, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_role(role) {
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath, so an icon placed on a button does not block
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AppIconView::setIcon(AppIcon icon) {
    // The size is fixed at construction, so a new icon needs a repaint but no new layout.
    m_icon = icon;
    update();
}

void AppIconView::setRole(PaletteRole role) {
    m_role = role;
    update();
}

void AppIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colour is looked up at paint time rather than stored, so after a theme change a repaint
    // is enough.
    paintAppIcon(painter, m_icon, rect(), AppPalette::of(this).color(m_role));
}

} // namespace ravolin
