/*
 * Matches the text against one pattern, checks the ranges of its fields, and builds a local or a
 * UTC moment from them.
 */
#include "core/util/date_time_parse.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace ravolin {

std::optional<QDateTime> tryParseDateTime(const QString& text) {
    // The year group gives digits back until month and day fit: 20240105 reads as 2024, 01, 05.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
        R"((?:[Tt ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([+-])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // A group that took no part in the match counts as 0, so a date alone means midnight.
    const auto number = [&](int group) { return match.captured(group).isEmpty() ? 0 : match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    if (!date.isValid()) {
        return std::nullopt;
    }
    // Fractions beyond milliseconds are cut off: QDateTime keeps milliseconds.
    const QString fraction = match.captured(7);
    // Padded to three digits, then cut: "5" gives 500 ms, "123456" gives 123.
    const int ms = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    if (!QTime::isValid(number(4), number(5), number(6), ms)) {
        return std::nullopt;
    }
    const QTime time(number(4), number(5), number(6), ms);
    const QString zone = match.captured(8).trimmed();
    if (zone.isEmpty()) {
        return QDateTime(date, time);
    }
    if (zone.compare(QStringLiteral("z"), Qt::CaseInsensitive) == 0) {
        return QDateTime(date, time, Qt::UTC);
    }
    const int offsetHours = number(10);
    const int offsetMinutes = number(11);
    if (offsetHours > 23 || offsetMinutes > 59) {
        return std::nullopt;
    }
    const int sign = match.captured(9) == QStringLiteral("-") ? -1 : 1;
    // "+05:30" gives 19800 seconds, so 12:00 at that offset is returned as 06:30 UTC.
    const int offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

} // namespace ravolin
