#pragma once

#include "core/ui/tap_target.h"

#include <QByteArray>
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

namespace ravolin {

class ProgressSpinner;
class ThemedText;
class VoiceWaveform;

// The colours a voice message takes from its bubble.
struct VoiceBubbleColors {
    // Played bars and the speed label.
    QColor text;
    // The time.
    QColor secondary;
    // The play and pause buttons and the loading ring.
    QColor accent;
    // Bars not played yet.
    QColor faded;
    // The button of a message that did not play.
    QColor alert;

    bool operator==(const VoiceBubbleColors&) const = default;
};

// What a voice message shows.
struct VoiceBubbleState {
    // The voice attachment's id, in the keys of the parts.
    QString id;
    // 64 levels; none shows a flat waveform.
    std::optional<QByteArray> waveform;
    qint64 durationMs = 0;
    // 0 to 1.
    double progress = 0;
    // Shown instead of the length while the message plays or is paused.
    std::optional<qint64> positionMs;
    bool playing = false;
    bool loading = false;
    bool failed = false;
    // Shown only for the message that is playing or paused.
    std::optional<double> speed;

    bool operator==(const VoiceBubbleState&) const = default;
};

// What the parts of a voice message do; none leaves that part without an action.
struct VoiceBubbleActions {
    std::function<void()> toggle;
    std::function<void(double fraction)> seek;
    std::function<void()> cycleSpeed;
};

// A button of a voice message: an icon, or a text, that runs its action.
class VoicePartButton final : public TapTarget {
    Q_OBJECT
public:
    explicit VoicePartButton(QWidget* parent = nullptr);

    // Paints the play, pause or error icon at its middle, 36 px, or a text.
    enum class Face { play, pause, error, text };
    void setFace(Face face, const QColor& color, const QString& text = {});
    Face face() const { return m_face; }
    const QString& text() const { return m_text; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void tapActionChanged() override;

private:
    Face m_face = Face::play;
    QColor m_color;
    QString m_text;
};

// A voice message in its bubble: a row 240 px wide of the play button (or the loading
// ring), the waveform with the time under it, and the speed of the playing message.
class VoiceMessageBubble final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 48;

    explicit VoiceMessageBubble(QWidget* parent = nullptr);

    void setColors(const VoiceBubbleColors& colors);
    void setState(const VoiceBubbleState& state, VoiceBubbleActions actions);
    const VoiceBubbleState& state() const { return m_state; }

    VoicePartButton* playButton() const { return m_play; }
    ProgressSpinner* loadingRing() const { return m_loading; }
    VoiceWaveform* waveform() const { return m_waveform; }
    ThemedText* timeLabel() const { return m_time; }
    VoicePartButton* speedButton() const { return m_speed; }

protected:
    bool event(QEvent* event) override;

private:
    void applyState();

    VoiceBubbleColors m_colors;
    VoiceBubbleState m_state;
    VoiceBubbleActions m_actions;
    QWidget* m_loadingBox;
    ProgressSpinner* m_loading;
    VoicePartButton* m_play;
    VoiceWaveform* m_waveform;
    ThemedText* m_time;
    VoicePartButton* m_speed;
};

} // namespace ravolin
