#include "features/auth/data/user_account.h"

#include "core/util/date_time_parse.h"

#include <cmath>

namespace ravolin {

namespace {

[[noreturn]] void fail(const QString& key) {
    throw AccountFormatError(QStringLiteral("account field ") + key);
}

qint64 integerOf(const QJsonValue& value, const QString& key) {
    if (!value.isDouble()) {
        fail(key);
    }
    return static_cast<qint64>(std::trunc(value.toDouble()));
}

qint64 counterOf(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    return value.isUndefined() || value.isNull() ? 0 : integerOf(value, key);
}

std::optional<QString> optionalText(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        fail(key);
    }
    return value.toString();
}

std::optional<QJsonObject> optionalObject(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isObject()) {
        fail(key);
    }
    return value.toObject();
}

QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

AccountStats AccountStats::fromJson(const QJsonObject& json) {
    return AccountStats{counterOf(json, QStringLiteral("friends")), counterOf(json, QStringLiteral("posts")),
                        counterOf(json, QStringLiteral("saved"))};
}

QJsonObject AccountStats::toJson() const {
    return QJsonObject{{QStringLiteral("friends"), friends}, {QStringLiteral("posts"), posts}, {QStringLiteral("saved"), saved}};
}

UserAccount UserAccount::fromJson(const QJsonObject& json) {
    UserAccount account;
    account.id = integerOf(json.value(QStringLiteral("id")), QStringLiteral("id"));
    account.email = optionalText(json, QStringLiteral("email"));
    account.contactPhone = optionalText(json, QStringLiteral("contactPhone"));
    account.displayName = optionalText(json, QStringLiteral("displayName"));
    account.bio = optionalText(json, QStringLiteral("bio"));
    if (const auto avatar = optionalObject(json, QStringLiteral("avatar"))) {
        account.avatar = MediaLink::fromJson(*avatar);
    }
    const QJsonValue showPresence = json.value(QStringLiteral("showPresence"));
    if (!showPresence.isUndefined() && !showPresence.isNull()) {
        if (!showPresence.isBool()) {
            fail(QStringLiteral("showPresence"));
        }
        account.showPresence = showPresence.toBool();
    }
    if (const auto stats = optionalObject(json, QStringLiteral("stats"))) {
        account.stats = AccountStats::fromJson(*stats);
    }
    if (const auto createdAt = optionalText(json, QStringLiteral("createdAt"))) {
        if (const auto parsed = tryParseDateTime(*createdAt)) {
            account.createdAt = parsed->toUTC();
        }
    }
    return account;
}

QJsonObject UserAccount::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("email"), orNull(email)},
        {QStringLiteral("contactPhone"), orNull(contactPhone)},
        {QStringLiteral("displayName"), orNull(displayName)},
        {QStringLiteral("bio"), orNull(bio)},
        {QStringLiteral("avatar"), avatar ? QJsonValue(avatar->toJson()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("showPresence"), showPresence},
        {QStringLiteral("stats"), stats ? QJsonValue(stats->toJson()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("createdAt"),
         createdAt ? QJsonValue(createdAt->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null)},
    };
}

bool UserAccount::needsProfileName() const {
    return !displayName || displayName->trimmed().isEmpty();
}

} // namespace ravolin
