/*
 * Converts a media link from and to JSON, with the expiry held and written in UTC: 12:00 at offset
 * +02:00 is written as 10:00:00.000Z.
 */
#include "features/auth/data/media_link.h"

#include "core/util/date_time_parse.h"
#include "features/auth/data/user_account.h"

namespace ravolin {

MediaLink MediaLink::fromJson(const QJsonObject& json) {
    const QJsonValue id = json.value(QStringLiteral("id"));
    const QJsonValue url = json.value(QStringLiteral("url"));
    const QJsonValue expiresAt = json.value(QStringLiteral("expiresAt"));
    // Parsed before the type check: a non-string gives an empty text here and is refused by
    // isString() below.
    const auto expiry = tryParseDateTime(expiresAt.toString());
    if (!id.isString() || !url.isString() || !expiresAt.isString() || !expiry) {
        throw AccountFormatError(QStringLiteral("media link"));
    }
    return MediaLink{id.toString(), url.toString(), expiry->toUTC()};
}

QJsonObject MediaLink::toJson() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("url"), url},
                       {QStringLiteral("expiresAt"), expiresAt.toUTC().toString(Qt::ISODateWithMs)}};
}

} // namespace ravolin
