#pragma once

#include <QDateTime>
#include <QString>
#include <QByteArrayView>
#include <QStringView>
#include <compare>
#include <optional>

namespace ravolin {

// A point in time with microsecond precision. Server times carry microseconds, which
// QDateTime would drop; stored texts must keep them.
class Timestamp {
public:
    Timestamp() = default;

    static Timestamp fromMicros(qint64 micros) { return Timestamp(micros); }
    static Timestamp fromDateTime(const QDateTime& time);

    // ISO-8601: a date alone or a date and time ("T" or a blank between them), seconds
    // and a fraction of up to six digits optional, then "Z" or a ±hh[:mm] offset. A
    // time without an offset is local time. None when the text does not parse.
    static std::optional<Timestamp> parse(QStringView text);
    // The same of a text in ASCII bytes (a stored column or JSON string, read in place).
    static std::optional<Timestamp> parse(QByteArrayView text);

    qint64 micros() const { return m_micros; }
    QDateTime toDateTime() const;

    // UTC with three fraction digits, or six when the time has microseconds, and "Z":
    // 2024-05-01T08:30:00.000Z.
    QString toIsoString() const;

    auto operator<=>(const Timestamp&) const = default;

private:
    explicit Timestamp(qint64 micros) : m_micros(micros) {}

    qint64 m_micros = 0;
};

} // namespace ravolin
