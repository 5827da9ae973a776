#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrlQuery>
#include <exception>
#include <optional>
#include <utility>

namespace ravolin::testbackend {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// A request as the endpoints see it.
struct BackendRequest {
    QString method;
    // Percent-encoded as it came; the route's params are decoded segment by segment.
    QString path;
    QUrlQuery query;
    Headers headers;
    QByteArray body;
    // The values of the ":name" segments of the matched route.
    QMap<QString, QString> params;

    // The first value of a header, matched without regard to case.
    std::optional<QByteArray> header(const QByteArray& name) const;
    // The body as a JSON object; anything else is answered 400.
    QJsonObject jsonBody() const;
};

struct BackendResponse {
    int status = 200;
    Headers headers;
    QByteArray body;

    static BackendResponse json(const QJsonDocument& document, int status = 200);
    static BackendResponse json(const QJsonObject& object, int status = 200) { return json(QJsonDocument(object), status); }
    static BackendResponse noContent();
    // The error body every endpoint answers with: {"error": {"code", "message"}}.
    static BackendResponse error(int status, const QString& code, const QString& message);
};

// Thrown by an endpoint to answer with an error.
class BackendFailure : public std::exception {
public:
    BackendFailure(int status, const QString& code, const QString& message)
        : m_response(BackendResponse::error(status, code, message)) {}
    const BackendResponse& response() const { return m_response; }
    const char* what() const noexcept override { return "backend failure"; }

private:
    BackendResponse m_response;
};

} // namespace ravolin::testbackend
