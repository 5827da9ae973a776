#pragma once

#include <QPointer>
#include <QWidget>

namespace ravolin {

class RtcVideoRenderer;

// Paints a video renderer's latest frame scaled to cover the view and cropped to it,
// mirrored when asked, within rounded corners when given; transparent until the first
// frame. It repaints as frames come.
class CallVideoView final : public QWidget {
    Q_OBJECT
public:
    explicit CallVideoView(QWidget* parent = nullptr);

    // Null shows nothing; a renderer that goes away is let go.
    void setRenderer(RtcVideoRenderer* renderer);
    RtcVideoRenderer* renderer() const { return m_renderer; }
    void setMirrored(bool mirrored);
    bool isMirrored() const { return m_mirrored; }
    void setCornerRadius(qreal radius);

    // The part of a frame of size that covers a view of shape: the middle of it, as wide
    // or as high as the frame allows.
    static QRectF coverSource(QSizeF frame, QSizeF shape);

signals:
    // The renderer has a frame now, or none any more.
    void hasFrameChanged(bool hasFrame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followFrames();

    QPointer<RtcVideoRenderer> m_renderer;
    QMetaObject::Connection m_frames;
    bool m_mirrored = false;
    qreal m_cornerRadius = 0;
    bool m_hadFrame = false;
};

} // namespace ravolin
