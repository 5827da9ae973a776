/*
 * Turns level bytes into centred vertical bars and draws them in two colours split at the playback
 * progress. The geometry is computed apart from the painting, which takes its bar count from the
 * lines.
 */
#include "features/media/voice/voice_waveform_painter.h"

#include <QPainter>
#include <algorithm>

namespace ravolin {

namespace {

// The lowest bar: a level of 0 still shows as a short mark.
constexpr qreal kLowestBar = 2;

} // namespace

QList<QLineF> voiceWaveformLines(const QByteArray& levels, const QSizeF& size) {
    QList<QLineF> lines;
    const qsizetype count = levels.size();
    if (count == 0) {
        return lines;
    }
    const qreal slot = size.width() / qreal(count);
    const qreal height = size.height();
    lines.reserve(count);
    for (qsizetype j = 0; j < count; ++j) {
        // Plain char may be signed: the byte 200 would otherwise read as -56.
        const qreal level = quint8(levels.at(j));
        // In a 20 px box level 51 gives 4 px. The inner min keeps the bounds in order for boxes
        // lower than 2 px.
        const qreal bar = std::clamp(level / 255 * height, std::min(kLowestBar, height), height);
        const qreal x = qreal(j) * slot + slot / 2;
        lines << QLineF(x, (height - bar) / 2, x, (height + bar) / 2);
    }
    return lines;
}

qreal voiceWaveformStrokeWidth(int count, qreal width) {
    return count > 0 ? std::clamp(0.6 * width / count, 1.0, 4.0) : 1.0;
}

void paintVoiceWaveform(QPainter& painter, const QByteArray& levels, const QSizeF& size, double progress,
                        const QColor& played, const QColor& unplayed) {
    const QList<QLineF> lines = voiceWaveformLines(levels, size);
    if (lines.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = voiceWaveformStrokeWidth(int(lines.size()), size.width());
    const qsizetype count = lines.size();
    for (qsizetype j = 0; j < count; ++j) {
        // With four bars at progress 0.5, the middles 0.125 and 0.375 are played.
        QPen pen((qreal(j) + 0.5) / qreal(count) <= progress ? played : unplayed, stroke);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(lines.at(j));
    }
    painter.restore();
}

} // namespace ravolin
