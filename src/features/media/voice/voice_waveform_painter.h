#pragma once

#include <QByteArray>
#include <QColor>
#include <QLineF>
#include <QList>
#include <QSizeF>

class QPainter;

namespace ravolin {

// The bars of a voice waveform in a box of size: one vertical line per level (a byte,
// 0 to 255), centred in its slot of width ÷ count, at least 2 px high, centred
// vertically. None without levels.
QList<QLineF> voiceWaveformLines(const QByteArray& levels, const QSizeF& size);

// The width of the bars: 60 % of a slot, between 1 and 4 px.
qreal voiceWaveformStrokeWidth(int count, qreal width);

// Paints the waveform: the bars whose middle lies within progress (0 to 1) in played,
// the others in unplayed.
void paintVoiceWaveform(QPainter& painter, const QByteArray& levels, const QSizeF& size, double progress,
                        const QColor& played, const QColor& unplayed);

} // namespace ravolin
