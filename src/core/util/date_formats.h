#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace ravolin {

// A fixed date pattern in the locale in force when it was made; moments are shown in
// local time.
class DateFormat {
public:
    explicit DateFormat(QString pattern, QLocale locale = QLocale());

    QString format(const QDateTime& moment) const;
    const QString& pattern() const { return m_pattern; }

private:
    QString m_pattern;
    QLocale m_locale;
};

// "MM.dd HH:mm": an older moment of the current year, with its time.
const DateFormat& monthDayTimeFormat();
// "HH:mm": a moment of today.
const DateFormat& timeOfDayFormat();
// "yyyy.MM.dd": a moment of an earlier year.
const DateFormat& fullDateFormat();
// "MM.dd": an older moment of the current year.
const DateFormat& monthDayFormat();

} // namespace ravolin
