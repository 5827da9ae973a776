/*
 * Reads headers and JSON bodies out of a request and builds the common kinds of response. A body
 * that cannot be used leaves as a BackendFailure, which carries a ready response made by error,
 * which in turn goes through json.
 */
#include "server/backend_request.h"

#include <QJsonDocument>

namespace ravolin::testbackend {

std::optional<QByteArray> BackendRequest::header(const QByteArray& name) const {
    // A linear scan in arrival order, so the first of several equal names wins; an absent header
    // gives nullopt, a present but empty one an empty value.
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
    // An empty body fails to parse, and valid JSON such as [1] is refused for not being an object.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("The body must be a JSON object"));
    }
    return document.object();
}

BackendResponse BackendResponse::json(const QJsonDocument& document, int status) {
    return BackendResponse{status, {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
                           document.toJson(QJsonDocument::Compact)};
}

BackendResponse BackendResponse::noContent() {
    return BackendResponse{204, {}, {}};
}

BackendResponse BackendResponse::error(int status, const QString& code, const QString& message) {
    return json(QJsonDocument(QJsonObject{
                    {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}}),
                status);
}

} // namespace ravolin::testbackend
