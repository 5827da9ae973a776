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

void strokeEye(QPainter& p) {
    QPainterPath lid;
    lid.moveTo(2, 12);
    lid.quadTo(12, 2.5, 22, 12);
    lid.quadTo(12, 21.5, 2, 12);
    lid.closeSubpath();
    p.drawPath(lid);
    p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
}

void drawIcon(QPainter& p, AppIcon icon, const QColor& color) {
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
    case AppIcon::arrowBack:
        p.drawLine(QPointF(19, 12), QPointF(5.5, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
        break;
    case AppIcon::bell: {
        QPainterPath body;
        body.moveTo(6, 16.5);
        body.lineTo(6, 11);
        body.cubicTo(6, 7, 8.5, 4.5, 12, 4.5);
        body.cubicTo(15.5, 4.5, 18, 7, 18, 11);
        body.lineTo(18, 16.5);
        p.drawPath(body);
        p.drawLine(QPointF(4, 16.5), QPointF(20, 16.5));
        p.drawLine(QPointF(10, 20), QPointF(14, 20));
        break;
    }
    case AppIcon::brokenImage: {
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
    case AppIcon::chat: {
        QPainterPath bubble;
        bubble.moveTo(7, 4);
        bubble.lineTo(17, 4);
        bubble.quadTo(20.5, 4, 20.5, 7.5);
        bubble.lineTo(20.5, 13.5);
        bubble.quadTo(20.5, 17, 17, 17);
        bubble.lineTo(11, 17);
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
    case AppIcon::close:
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case AppIcon::errorOutline:
        p.drawEllipse(QPointF(12, 12), 9, 9);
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
    case AppIcon::lock: {
        p.drawPath(roundedRectPath(5, 10, 14, 10.5, 2.5));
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
    case AppIcon::search:
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    }
}

} // namespace

void paintAppIcon(QPainter& painter, AppIcon icon, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    QPen pen(color, kStroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    drawIcon(painter, icon, color);
    painter.restore();
}

AppIconView::AppIconView(AppIcon icon, int size, PaletteRole role, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_role(role) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AppIconView::setIcon(AppIcon icon) {
    m_icon = icon;
    update();
}

void AppIconView::setRole(PaletteRole role) {
    m_role = role;
    update();
}

void AppIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintAppIcon(painter, m_icon, rect(), AppPalette::of(this).color(m_role));
}

} // namespace ravolin
