/*
 * Lets the user zoom and pan a picture shown by a child MediaImageView. Wheel, pinch and double
 * click go through zoomAt() or resetZoom(), and dragging changes m_offset directly. Each path ends
 * in apply(), which limits the offset and passes scale and offset to the child.
 */
#include "features/media/zoomable_image_view.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QWheelEvent>
#include <cmath>

namespace ravolin {

ZoomableImageView::ZoomableImageView(QWidget* parent) : QWidget(parent) {
    m_image = new MediaImageView(MediaImageView::Fit::contain, MediaImageView::Placeholder::viewer, this);
    // Lets mouse events reach this widget, which does the panning, instead of the child covering
    // it.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    grabGesture(Qt::PinchGesture);
}

void ZoomableImageView::zoomAt(qreal factor, QPointF point) {
    const qreal next = std::clamp(m_scale * factor, kMinScale, kMaxScale);
    // The factor left after clamping: from 3x, doubling stops at 4x and applies 1.33.
    const qreal applied = next / m_scale;
    // Keeps the picture's point under the pointer where it is.
    const QPointF centre = QRectF(rect()).center();
    // Doubling from fit at 100 px right of centre gives 100 - 200 = -100, before apply() limits
    // it.
    m_offset = (point - centre) - ((point - centre - m_offset) * applied);
    m_scale = next;
    apply();
}

void ZoomableImageView::resetZoom() {
    m_scale = 1;
    m_offset = {};
    apply();
}

void ZoomableImageView::apply() {
    if (m_scale <= kMinScale) {
        m_offset = {};
    } else {
        // The picture may not be pushed further than its own overhang.
        const QSizeF shown = m_image->pictureRect().size() * m_scale;
        // A picture shown 800 px wide in a 600 px view moves up to 100 px either way; a narrower
        // one stays centred.
        const qreal maxX = std::max(0.0, (shown.width() - width()) / 2);
        const qreal maxY = std::max(0.0, (shown.height() - height()) / 2);
        m_offset = {std::clamp(m_offset.x(), -maxX, maxX), std::clamp(m_offset.y(), -maxY, maxY)};
    }
    m_image->setZoom(m_scale, m_offset);
}

bool ZoomableImageView::event(QEvent* event) {
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            zoomAt(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint().toPoint()));
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoomableImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_image->setGeometry(rect());
    // The overhang depends on the view's size, so the offset is limited anew.
    apply();
}

void ZoomableImageView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 per usual wheel notch; one notch back scales by 0.8.
    const qreal steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        event->ignore();
        return;
    }
    zoomAt(std::pow(1.25, steps), event->position());
    event->accept();
}

void ZoomableImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_scale > kMinScale) {
        m_dragFrom = event->position();
        event->accept();
        return;
    }
    // At fit there is nothing to pan, so the press is left to the parent.
    event->ignore();
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragFrom) {
        event->ignore();
        return;
    }
    m_offset += event->position() - *m_dragFrom;
    // Moves the reference along, so the next event adds just its own step.
    m_dragFrom = event->position();
    apply();
}

void ZoomableImageView::mouseReleaseEvent(QMouseEvent* event) {
    m_dragFrom.reset();
    event->ignore();
}

void ZoomableImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_scale > kMinScale) {
        resetZoom();
    } else {
        zoomAt(2.0, event->position());
    }
}

} // namespace ravolin
