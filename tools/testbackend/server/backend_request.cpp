#include "server/backend_request.h"

#include <QJsonDocument>

namespace ravolin::testbackend {

std::optional<QByteArray> BackendRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

QJsonObject BackendRequest::jsonBody() const {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("The body must be a JSON object"));
    }
    return document.object();
}

BackendResponse BackendResponse::json(const QJsonObject& object, int status) {
    return BackendResponse{status, {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
                           QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

BackendResponse BackendResponse::noContent() {
    return BackendResponse{204, {}, {}};
}

BackendResponse BackendResponse::error(int status, const QString& code, const QString& message,
                                       std::optional<int> retryAfterSeconds) {
    BackendResponse response = json(
        QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}},
        status);
    if (retryAfterSeconds) {
        response.headers.append({QByteArrayLiteral("Retry-After"), QByteArray::number(*retryAfterSeconds)});
    }
    return response;
}

} // namespace ravolin::testbackend
