/*
 * Reduces a failed identity request to one short code and an optional wait, which the REST client
 * packs into its exception. An answer that is too large or unreadable, a request without an answer
 * and a refusal by the service get different codes.
 */
#include "features/auth/data/firebase_rest_exception.h"

#include "core/net/api_error.h"

#include <QJsonObject>

namespace ravolin {

QString identityFailureCode(const HttpFailure& failure) {
    if (failure.type() == HttpFailureType::responseTooLarge || failure.type() == HttpFailureType::undecodableBody) {
        return QStringLiteral("BAD_RESPONSE");
    }
    if (failure.type() != HttpFailureType::badResponse || !failure.response()) {
        return QStringLiteral("network");
    }
    const HttpResponse& answer = *failure.response();
    const QJsonValue error = answer.data.toObject().value(QStringLiteral("error"));
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    if (error.isObject() && message.isString() && !message.toString().isEmpty()) {
        const QString text = message.toString();
        // Cuts at the first space or colon, whichever comes earlier: "WEAK_PASSWORD : too short"
        // has them at 13 and 14, so 13 characters remain. With neither, the whole text is the
        // code.
        qsizetype end = text.size();
        for (const QChar separator : {QLatin1Char(' '), QLatin1Char(':')}) {
            const qsizetype at = text.indexOf(separator);
            if (at >= 0 && at < end) {
                end = at;
            }
        }
        return text.left(end);
    }
    // Reached when the body names no error message, so a bare 503 becomes "HTTP_503".
    return QStringLiteral("HTTP_") + QString::number(answer.status);
}

std::optional<std::chrono::seconds> identityRetryAfter(const HttpFailure& failure) {
    if (failure.type() != HttpFailureType::badResponse || !failure.response()) {
        return std::nullopt;
    }
    const std::optional<QByteArray> header = failure.response()->header("retry-after");
    return parseRetryAfter(header ? std::optional<QString>(QString::fromLatin1(*header)) : std::nullopt);
}

} // namespace ravolin
