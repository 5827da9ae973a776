/*
 * Turns a decoded JSON object into a Session through two strict readers, one for text and one for
 * whole numbers. Both throw FormatError naming the key, and they run before the constructor, so a
 * bad field leaves no half-filled Session behind.
 */
#include "core/net/session.h"

#include "core/util/error.h"

#include <cmath>
#include <limits>

namespace ravolin {

namespace {

QString requiredText(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (!value.isString()) {
        throw FormatError(QStringLiteral("Session: \"%1\" is missing or not a string").arg(key));
    }
    return value.toString();
}

qint64 requiredInteger(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    const double number = value.toDouble();
    // 2^63 itself is out of range; every double below it converts exactly.
    constexpr double kLimit = 9223372036854775808.0;
    if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) >= kLimit || std::trunc(number) < -kLimit) {
        throw FormatError(QStringLiteral("Session: \"%1\" is missing or not a number").arg(key));
    }
    return static_cast<qint64>(std::trunc(number));
}

} // namespace

Session::Session(QString accessToken, QString refreshToken, qint64 userId)
    : m_accessToken(std::move(accessToken)), m_refreshToken(std::move(refreshToken)), m_userId(userId) {}

Session Session::fromJson(const QJsonObject& json) {
    return Session(requiredText(json, QStringLiteral("accessToken")), requiredText(json, QStringLiteral("refreshToken")),
                   requiredInteger(json, QStringLiteral("userId")));
}

QString Session::toString() const {
    return QStringLiteral("Session(userId: %1)").arg(m_userId);
}

} // namespace ravolin
