/*
 * Turns amplitude readings into byte levels and condenses a recording's levels into a waveform of
 * fixed length.
 */
#include "features/media/voice/voice_levels.h"

#include "features/chat/records/waveform.h"

#include <algorithm>
#include <cmath>

namespace ravolin {

namespace {

// The quietest amplitude that still shows above the floor of the waveform.
constexpr double kFloorDecibels = -50;

} // namespace

int levelFromDecibels(double decibels) {
    if (std::isnan(decibels)) {
        return 0;
    }
    // The clamp keeps the result within one byte. At -25 dBFS the share is 25 / 50 = 0.5, which
    // rounds to level 128.
    const double share = std::clamp((decibels - kFloorDecibels) / -kFloorDecibels, 0.0, 1.0);
    return int(std::lround(share * 255));
}

QByteArray voiceWaveformBars(const QByteArray& levels) {
    const qsizetype count = levels.size();
    QByteArray bars(kWaveformLength, '\0');
    if (count < 2) {
        return bars;
    }
    for (int bar = 0; bar < kWaveformLength; ++bar) {
        const qsizetype from = count * bar / kWaveformLength;
        // With 10 levels, bar 10 starts at 10 * 10 / 64 = 1 and would end at 110 / 64 = 1, an
        // empty run; from + 1 makes it one level.
        const qsizetype to = std::max(count * (bar + 1) / kWaveformLength, from + 1);
        const auto run = levels.begin() + from;
        // Where char is signed, a level of 200 would compare as -56, so the bytes are compared
        // unsigned.
        bars[bar] = *std::max_element(run, levels.begin() + to,
                                      [](char a, char b) { return quint8(a) < quint8(b); });
    }
    return bars;
}

} // namespace ravolin
