#pragma once

#include <QByteArray>
#include <QColor>
#include <QWidget>
#include <functional>

namespace ravolin {

// The waveform of a voice message as a full-width strip 28 px high. With a seek action
// it is a slider: a click seeks to where it lands, and the arrow keys (and the
// assistive increase and decrease actions) seek a tenth on or back. It repaints only
// when its progress, its levels (by identity) or a colour changes.
class VoiceWaveform final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    // How far the keys and the assistive actions move.
    static constexpr double kStep = 0.1;

    explicit VoiceWaveform(QWidget* parent = nullptr);

    void setLevels(const QByteArray& levels);
    void setProgress(double progress);
    void setColors(const QColor& played, const QColor& unplayed);
    // None: the waveform only shows.
    void setSeekAction(std::function<void(double fraction)> seek);

    const QByteArray& levels() const { return m_levels; }
    double progress() const { return m_progress; }
    bool isSeekable() const { return static_cast<bool>(m_seek); }
    // The slider's value, and what it becomes a step on or back: "45%".
    QString valueText() const;
    QString increasedValueText() const;
    QString decreasedValueText() const;
    // Seeks a step on (+1) or back (-1); nothing without a seek action.
    void step(int direction);
    // Paints since it was made, for tests of what repaints.
    int paintCount() const { return m_paints; }

    QSize sizeHint() const override { return {120, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QByteArray m_levels;
    double m_progress = 0;
    QColor m_played;
    QColor m_unplayed;
    std::function<void(double)> m_seek;
    int m_paints = 0;
};

} // namespace ravolin
