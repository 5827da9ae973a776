/*
 * Converts between ISO-8601 text, QDateTime and a count of microseconds from 1970-01-01 UTC. Both
 * parse overloads run one template, which pulls fields from a Scanner in the order they stand in
 * the text and checks their ranges. With an offset it computes the count through daysFromCivil;
 * without one it lets QDateTime resolve local time. toIsoString goes back through civilFromDays,
 * the inverse of daysFromCivil.
 */
#include "core/json/timestamp.h"

#include <QTimeZone>

namespace ravolin {

namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date (valid for any year).
qint64 daysFromCivil(qint64 year, int month, int day) {
    // Counting years from March puts the leap day last, so it never shifts the months before it:
    // 2024-02-29 belongs to year 2023 here.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and yearOfEra 399.
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    // Zero-based day counted from 1 March. For 1 May the month index is 2 and (153 * 2 + 2) / 5 is
    // 61, the days of March and April together.
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years or 146097 days, and 719468 is the day number of 1970-01-01 counted from
    // 0000-03-01, so that date gives 0.
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    qint64 year;
    int month;
    int day;
};

CivilDate civilFromDays(qint64 days) {
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. On an era's last day, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399, where a plain division would give 400.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    // mp counts from March as 0, so 10 and 11 are January and February, which the return moves
    // into the next calendar year.
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isLeapYear(qint64 year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(qint64 year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads the text left to right; every read fails softly so that parse() can answer none.
// Text is QStringView or QByteArrayView.
template <typename Text>
class Scanner {
public:
    explicit Scanner(Text text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }
    char16_t peek() const { return atEnd() ? u'\0' : unit(m_pos); }
    bool take(char16_t c) {
        if (atEnd() || peek() != c) {
            return false;
        }
        ++m_pos;
        return true;
    }
    // Needs exactly count digits. A failed read leaves the position where it stopped, so the
    // caller has to give up rather than try another form.
    bool digits(int count, int& out) {
        out = 0;
        for (int i = 0; i < count; ++i) {
            if (atEnd() || !isDigit(unit(m_pos))) {
                return false;
            }
            out = out * 10 + (unit(m_pos++) - u'0');
        }
        return true;
    }
    // One to six fraction digits, scaled to microseconds.
    bool fraction(qint64& micros) {
        int count = 0;
        micros = 0;
        while (!atEnd() && isDigit(unit(m_pos))) {
            if (++count > 6) {
                return false;
            }
            micros = micros * 10 + (unit(m_pos++) - u'0');
        }
        // Pads to six places: ".5" reads 5 and is multiplied five times to 500000.
        for (int i = count; i < 6; ++i) {
            micros *= 10;
        }
        return count > 0;
    }

private:
    static bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
    char16_t unit(qsizetype at) const {
        if constexpr (std::is_same_v<Text, QStringView>) {
            return m_text[at].unicode();
        } else {
            return char16_t(static_cast<unsigned char>(m_text[at]));
        }
    }

    Text m_text;
    qsizetype m_pos = 0;
};

template <typename Text>
std::optional<Timestamp> parseTimestamp(Text text);

} // namespace

Timestamp Timestamp::fromDateTime(const QDateTime& time) {
    return Timestamp(time.toMSecsSinceEpoch() * 1000);
}

std::optional<Timestamp> Timestamp::parse(QStringView text) {
    return parseTimestamp(text);
}

std::optional<Timestamp> Timestamp::parse(QByteArrayView text) {
    return parseTimestamp(text);
}

namespace {

template <typename Text>
std::optional<Timestamp> parseTimestamp(Text text) {
    Scanner<Text> in(text);
    int year = 0;
    int month = 0;
    int day = 0;
    if (!in.digits(4, year) || !in.take(u'-') || !in.digits(2, month) || !in.take(u'-') || !in.digits(2, day)) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    qint64 fractionMicros = 0;
    // Stays empty when the text names no zone; that is different from the 0 set by "Z" and selects
    // local time below.
    std::optional<qint64> offsetSeconds;
    if (!in.atEnd()) {
        if (!in.take(u'T') && !in.take(u't') && !in.take(u' ')) {
            return std::nullopt;
        }
        if (!in.digits(2, hour) || !in.take(u':') || !in.digits(2, minute)) {
            return std::nullopt;
        }
        if (in.take(u':')) {
            if (!in.digits(2, second)) {
                return std::nullopt;
            }
            if ((in.take(u'.') || in.take(u',')) && !in.fraction(fractionMicros)) {
                return std::nullopt;
            }
        }
        if (hour > 23 || minute > 59 || second > 59) {
            return std::nullopt;
        }
        if (in.take(u'Z') || in.take(u'z')) {
            offsetSeconds = 0;
        } else if (in.peek() == u'+' || in.peek() == u'-') {
            const int sign = in.take(u'-') ? -1 : (in.take(u'+'), 1);
            int offsetHours = 0;
            int offsetMinutes = 0;
            if (!in.digits(2, offsetHours)) {
                return std::nullopt;
            }
            if (!in.atEnd()) {
                // The colon may be missing, so "+08", "+0800" and "+08:00" all mean the same.
                in.take(u':');
                if (!in.digits(2, offsetMinutes)) {
                    return std::nullopt;
                }
            }
            if (offsetHours > 23 || offsetMinutes > 59) {
                return std::nullopt;
            }
            offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
        }
        if (!in.atEnd()) {
            return std::nullopt;
        }
    }

    if (offsetSeconds) {
        // Local time minus its offset is UTC: 08:30 at +08:00 becomes 00:30.
        const qint64 seconds = daysFromCivil(year, month, day) * 86'400 + hour * 3600 + minute * 60 + second - *offsetSeconds;
        return Timestamp::fromMicros(seconds * kMicrosPerSecond + fractionMicros);
    }
    // QDateTime holds milliseconds only, so the fraction stays out of it and is added afterwards.
    // QDate has no year 0, so such a date parses only with an offset.
    const QDateTime local(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::systemTimeZone());
    if (!local.isValid()) {
        return std::nullopt;
    }
    return Timestamp::fromMicros(local.toMSecsSinceEpoch() * 1000 + fractionMicros);
}

} // namespace

QDateTime Timestamp::toDateTime() const {
    // Rounds down on both sides of 1970: -1 microsecond becomes -1 millisecond, where plain
    // division would give 0.
    const qint64 millis = m_micros >= 0 ? m_micros / 1000 : -((-m_micros + 999) / 1000);
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc());
}

QString Timestamp::toIsoString() const {
    qint64 days = m_micros / kMicrosPerDay;
    qint64 inDay = m_micros % kMicrosPerDay;
    // The remainder takes the sign of the dividend. For -1 it becomes 86399999999 on day -1, which
    // is 1969-12-31T23:59:59.999999Z.
    if (inDay < 0) {
        inDay += kMicrosPerDay;
        --days;
    }
    const CivilDate date = civilFromDays(days);
    const qint64 seconds = inDay / kMicrosPerSecond;
    const qint64 micros = inDay % kMicrosPerSecond;

    // Written digit by digit: times are written for every stored row.
    char16_t buffer[40];
    char16_t* out = buffer;
    const auto digits = [&out](qint64 value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            out[i] = char16_t(u'0' + value % 10);
            value /= 10;
        }
        out += width;
    };
    if (date.year >= 0 && date.year <= 9999) {
        digits(date.year, 4);
    } else {
        *out++ = date.year < 0 ? u'-' : u'+';
        // 64 bits of microseconds reach roughly 292,000 years either way, so six digits hold the
        // year and the longest text is 30 units, inside the buffer.
        digits(qAbs(date.year) % 1000000, 6);
    }
    *out++ = u'-';
    digits(date.month, 2);
    *out++ = u'-';
    digits(date.day, 2);
    *out++ = u'T';
    digits(seconds / 3600, 2);
    *out++ = u':';
    digits(seconds / 60 % 60, 2);
    *out++ = u':';
    digits(seconds % 60, 2);
    *out++ = u'.';
    if (micros % 1000 == 0) {
        digits(micros / 1000, 3);
    } else {
        digits(micros, 6);
    }
    *out++ = u'Z';
    return QString(reinterpret_cast<const QChar*>(buffer), out - buffer);
}

} // namespace ravolin
