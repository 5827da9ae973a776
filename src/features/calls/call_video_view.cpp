/*
 * Draws frames from a renderer it does not own: setRenderer() subscribes to frameChanged, each
 * signal schedules a repaint, and paintEvent() reads the renderer's current frame only then, so no
 * frames queue up here.
 */
#include "features/calls/call_video_view.h"

#include "platform/webrtc.h"

#include <QPainter>
#include <QPainterPath>

namespace ravolin {

CallVideoView::CallVideoView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CallVideoView::setRenderer(RtcVideoRenderer* renderer) {
    if (renderer == m_renderer) {
        return;
    }
    // Without this, the previous renderer would go on driving this view after the switch.
    QObject::disconnect(m_frames);
    m_renderer = renderer;
    if (m_renderer) {
        m_frames = connect(m_renderer, &RtcVideoRenderer::frameChanged, this, [this] { followFrames(); });
    }
    followFrames();
}

void CallVideoView::followFrames() {
    update();
    const bool has = m_renderer && m_renderer->hasFrame();
    // frameChanged comes for each frame, but listeners hear only of the first one and of the loss.
    if (has != m_hadFrame) {
        m_hadFrame = has;
        emit hasFrameChanged(has);
    }
}

void CallVideoView::setMirrored(bool mirrored) {
    if (mirrored != m_mirrored) {
        m_mirrored = mirrored;
        update();
    }
}

void CallVideoView::setCornerRadius(qreal radius) {
    m_cornerRadius = radius;
    update();
}

QRectF CallVideoView::coverSource(QSizeF frame, QSizeF shape) {
    // An empty size would lead to a division by zero below.
    if (frame.isEmpty() || shape.isEmpty()) {
        return QRectF(QPointF(0, 0), frame);
    }
    // The larger ratio leaves no bare edge. A 640x480 frame in a 100x100 view scales by 100/480,
    // so 480x480 of it is seen, starting at (80, 0).
    const qreal scale = std::max(shape.width() / frame.width(), shape.height() / frame.height());
    const QSizeF seen(shape.width() / scale, shape.height() / scale);
    return QRectF(QPointF((frame.width() - seen.width()) / 2, (frame.height() - seen.height()) / 2), seen);
}

void CallVideoView::paintEvent(QPaintEvent*) {
    if (!m_renderer || !m_renderer->hasFrame()) {
        return;
    }
    const QImage& frame = m_renderer->frame();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_cornerRadius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.setClipPath(corners);
    }
    if (m_mirrored) {
        // Flipping alone would draw left of the view; moving the origin to the right edge first
        // brings the image back inside.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(QRectF(rect()), frame, coverSource(frame.size(), size()));
}

} // namespace ravolin
