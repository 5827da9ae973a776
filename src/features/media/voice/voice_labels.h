#pragma once

#include <QString>

namespace ravolin {

// Minutes, ":" and two-digit seconds: 0:07, 4:59, 5:00, 12:30.
QString formatVoiceClock(qint64 seconds);

// The time of a voice message as formatVoiceClock of its milliseconds rounded to seconds.
QString voiceTimeText(qint64 milliseconds);

// A share (clamped to 0..1) as a whole percent: "0%", "45%", "100%".
QString percentLabel(double share);

// A playback speed and "×": whole speeds without decimals ("1×", "2×"), others with
// theirs ("1.5×").
QString speedLabel(double speed);

} // namespace ravolin
