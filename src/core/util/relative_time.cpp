/*
 * Words the age of a moment in Mongolian or, for other languages, in English. The tests run from
 * the youngest age to the oldest, and each relies on the earlier ones having failed.
 */
#include "core/util/relative_time.h"

#include "core/async/clock.h"
#include "core/l10n/app_localizations.h"
#include "core/util/date_formats.h"

namespace ravolin {

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;

} // namespace

QString formatRelativeTime(const AppLocalizations& texts, const QDateTime& moment, const QDateTime& now) {
    const bool mongolian = isMongolian(texts);
    const QDateTime localNow = now.toLocalTime();
    const QDateTime localMoment = moment.toLocalTime();
    const qint64 ago = localMoment.msecsTo(localNow);
    if (ago < kMinuteMs) {
        return mongolian ? QStringLiteral("Дөнгөж сая") : QStringLiteral("Just now");
    }
    if (ago < kHourMs) {
        return QString::number(ago / kMinuteMs) + (mongolian ? QStringLiteral(" мин") : QStringLiteral(" min"));
    }
    // Minutes were settled above without regard to the date, so 23:50 seen at 00:30 is "40 min",
    // while 22:50 seen at 00:30 is past the hour and becomes "Yesterday".
    const QDateTime midnight(localNow.date(), QTime(0, 0));
    if (localMoment >= midnight) {
        return QString::number(ago / kHourMs) + (mongolian ? QStringLiteral(" цаг") : QStringLiteral(" h"));
    }
    // The calendar day before: a day with a clock change is not 24 hours long.
    if (localMoment >= QDateTime(localNow.date().addDays(-1), QTime(0, 0))) {
        return mongolian ? QStringLiteral("Өчигдөр") : QStringLiteral("Yesterday");
    }
    // Yesterday is already handled, so on 1 January the day before still reads "Yesterday", and 30
    // December gets the full date.
    if (localMoment.date().year() == localNow.date().year()) {
        return monthDayFormat().format(localMoment);
    }
    return fullDateFormat().format(localMoment);
}

QString formatRelativeTime(const AppLocalizations& texts, const QDateTime& moment, const Clock& clock) {
    return formatRelativeTime(texts, moment, clock.now());
}

} // namespace ravolin
