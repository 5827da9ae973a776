/*
 * Formats the times, percentages and speeds of voice messages as short label texts.
 */
#include "features/media/voice/voice_labels.h"

#include <algorithm>
#include <cmath>

namespace ravolin {

QString formatVoiceClock(qint64 seconds) {
    // A negative time shows as 0:00.
    seconds = std::max<qint64>(seconds, 0);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Halves round up: 7499 ms gives 0:07 and 7500 ms gives 0:08.
QString voiceTimeText(qint64 milliseconds) {
    return formatVoiceClock(std::llround(double(milliseconds) / 1000));
}

QString percentLabel(double share) {
    return QString::number(std::lround(std::clamp(share, 0.0, 1.0) * 100)) + u'%';
}

QString speedLabel(double speed) {
    // The whole-number check comes first, so 2.0 gives "2" and 1.5 keeps its decimal.
    const QString number = speed == std::floor(speed) ? QString::number(qint64(speed)) : QString::number(speed);
    return number + QChar(0x00D7);
}

} // namespace ravolin
