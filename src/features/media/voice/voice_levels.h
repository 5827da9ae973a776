#pragma once

#include <QByteArray>

namespace ravolin {

// A level of the waveform (0 to 255) from an amplitude in dBFS: -50 dBFS and below give
// 0, 0 dBFS gives 255, linearly between; a reading that is not a number gives 0.
int levelFromDecibels(double decibels);

// The 64 bars of a recording's waveform from its levels (one byte each, 0 to 255): bar j
// is the highest level of the j-th of 64 equal runs, a run being at least one level (so
// that with fewer than 64 levels a level feeds several bars). Fewer than 2 levels give
// 64 zeros.
QByteArray voiceWaveformBars(const QByteArray& levels);

} // namespace ravolin
