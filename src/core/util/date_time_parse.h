#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace ravolin {

// The moment an ISO 8601 text names: a calendar date, optionally a time of day with
// fractions of a second, optionally "Z" or a numeric offset (without either, local
// time). None for text that is not a valid date-time, including out-of-range fields.
std::optional<QDateTime> tryParseDateTime(const QString& text);

} // namespace ravolin
