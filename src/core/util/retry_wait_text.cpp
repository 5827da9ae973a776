/*
 * Words a wait in whole minutes or hours, in Mongolian or else in English.
 */
#include "core/util/retry_wait_text.h"

#include "core/l10n/app_localizations.h"

#include <algorithm>

namespace ravolin {

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;

qint64 divideRoundingUp(qint64 value, qint64 divisor) {
    // Adding divisor - 1 lifts any remainder to the next whole unit: 61000 ms gives 120999 / 60000
    // = 2 minutes. Zero and negative waits give 0, which retryWaitText() raises to 1 minute.
    return value <= 0 ? 0 : (value + divisor - 1) / divisor;
}

} // namespace

std::optional<QString> retryWaitText(const AppLocalizations& texts, std::optional<std::chrono::milliseconds> wait) {
    if (!wait) {
        return std::nullopt;
    }
    const bool mongolian = isMongolian(texts);
    const qint64 ms = wait->count();
    const qint64 minutes = std::max<qint64>(1, divideRoundingUp(ms, kMinuteMs));
    if (minutes < 60) {
        if (mongolian) {
            return QString::number(minutes) + QStringLiteral(" орчим минутын дараа");
        }
        return minutes == 1 ? QStringLiteral("in about 1 minute")
                            : QStringLiteral("in about ") + QString::number(minutes) + QStringLiteral(" minutes");
    }
    // Hours are rounded from the milliseconds, not from the rounded minutes: 59 minutes and 1 ms
    // counts as 60 minutes and lands here as 1 hour, and 90 minutes becomes 2 hours.
    const qint64 hours = divideRoundingUp(ms, kHourMs);
    if (mongolian) {
        return QString::number(hours) + QStringLiteral(" орчим цагийн дараа");
    }
    return hours == 1 ? QStringLiteral("in about 1 hour")
                      : QStringLiteral("in about ") + QString::number(hours) + QStringLiteral(" hours");
}

} // namespace ravolin
