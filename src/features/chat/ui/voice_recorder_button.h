#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace ravolin {

class VoiceRecorderController;

// The hold-to-record button of the composer (key "voiceRecord"): a press starts a
// recording, moving the held pointer drags it (left to cancel, up to lock), letting go
// ends it. Space or Enter (the accessible tap) records hands-free. The rounded square
// grows and takes the highlighted colours while a recording is held.
class VoiceRecorderButton final : public QWidget {
    Q_OBJECT
public:
    // How long the square takes to grow or shrink.
    static constexpr int kAnimationMs = 120;

    explicit VoiceRecorderButton(VoiceRecorderController* controller, QWidget* parent = nullptr);

    // 0 at rest, 1 while a recording is held; between while it changes.
    double highlight() const { return m_highlight; }
    bool isAnimating() const;

    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void onControllerChanged();
    void cancelPointer();

    QPointer<VoiceRecorderController> m_controller;
    // The pointer's button and where it went down, while a pointer is active.
    std::optional<Qt::MouseButton> m_pointer;
    std::optional<QPointF> m_downAt;
    double m_highlight = 0;
    QVariantAnimation* m_animation;
};

} // namespace ravolin
