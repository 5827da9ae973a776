#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

namespace ravolin {

struct AppPalette;

// The soft translucent circles behind the auth pages: a circle of diameter, blurred by
// blurRadius (0: sharp), drawn from the palette in force. The picture reaches past the
// circle by margin() on every side, for the blur and the dark theme's shadow.
class AuthBubblePicture {
public:
    AuthBubblePicture(qreal diameter, qreal blurRadius);

    qreal diameter() const { return m_diameter; }
    qreal blurRadius() const { return m_blur; }
    int margin(bool dark) const;
    // Paints the bubble with its circle's top-left corner at circleTopLeft.
    void paint(QPainter& painter, QPointF circleTopLeft, const AppPalette& palette, bool dark) const;

private:
    // Whether the look needs a picture of its own (a blur or a shadow) or is a plain circle.
    bool needsLayer(bool dark) const;
    static void drawCircle(QPainter& painter, const QRectF& circle, const AppPalette& palette, bool dark);
    QImage render(const AppPalette& palette, bool dark) const;
    // The rendered picture of this look, made once per process (UI thread only).
    QImage layer(const AppPalette& palette, bool dark) const;

    qreal m_diameter;
    qreal m_blur;
};

// A bubble as a view: it ignores the pointer and is hidden from assistive technology.
// Its geometry is the circle's square grown by the picture's margin; place it with
// setCircleGeometry.
class AuthBubble final : public QWidget {
    Q_OBJECT
public:
    AuthBubble(qreal diameter, qreal blurRadius, QWidget* parent = nullptr);

    qreal diameter() const { return m_picture.diameter(); }
    qreal blurRadius() const { return m_picture.blurRadius(); }
    // The circle's square in the parent's coordinates.
    QRectF circleGeometry() const { return m_circle; }
    void setCircleGeometry(const QRectF& circle);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    AuthBubblePicture m_picture;
    QRectF m_circle;
};

// Blurs an image in place by about radius pixels (three box passes each way).
void blurImage(QImage& image, qreal radius);

} // namespace ravolin
