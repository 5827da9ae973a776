#pragma once

#include "features/media/media_image_view.h"

namespace ravolin {

// A picture that zooms with the wheel or a pinch (1x to 4x, about the pointer), pans by
// dragging while zoomed, and goes back to fit on a double click.
class ZoomableImageView final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMinScale = 1.0;
    static constexpr qreal kMaxScale = 4.0;

    explicit ZoomableImageView(QWidget* parent = nullptr);

    MediaImageView* image() const { return m_image; }
    qreal scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    // Zooms by factor about point (in the view's coordinates), within the limits.
    void zoomAt(qreal factor, QPointF point);
    void resetZoom();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void apply();

    MediaImageView* m_image;
    qreal m_scale = 1;
    QPointF m_offset;
    std::optional<QPointF> m_dragFrom;
};

} // namespace ravolin
