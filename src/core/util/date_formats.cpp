/*
 * Binds a date pattern to a locale and hands out shared formats for the app's fixed patterns.
 */
#include "core/util/date_formats.h"

namespace ravolin {

DateFormat::DateFormat(QString pattern, QLocale locale) : m_pattern(std::move(pattern)), m_locale(std::move(locale)) {}

QString DateFormat::format(const QDateTime& moment) const {
    // Converted first, so 23:30 UTC shows as 01:30 of the next day at UTC+2.
    return m_locale.toString(moment.toLocalTime(), m_pattern);
}

const DateFormat& monthDayTimeFormat() {
    // Built on the first call; a default locale set later does not reach it.
    static const DateFormat format(QStringLiteral("MM.dd HH:mm"));
    return format;
}

const DateFormat& timeOfDayFormat() {
    static const DateFormat format(QStringLiteral("HH:mm"));
    return format;
}

const DateFormat& fullDateFormat() {
    static const DateFormat format(QStringLiteral("yyyy.MM.dd"));
    return format;
}

const DateFormat& monthDayFormat() {
    static const DateFormat format(QStringLiteral("MM.dd"));
    return format;
}

} // namespace ravolin
