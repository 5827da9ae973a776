#pragma once

#include "core/util/error.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <optional>
#include <utility>

namespace ravolin {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// A response as the transport hands it over: status, headers and the body, decoded
// when it is JSON.
struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    // The decoded body: an object or an array, undefined when the body is empty or not JSON.
    QJsonValue data = QJsonValue(QJsonValue::Undefined);

    // The first value of a header, matched without regard to case.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// Why a request did not produce a successful response.
enum class HttpFailureType {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    // A response arrived, with a status outside 200..299.
    badResponse,
    cancelled,
    connectionError,
    // The request outlived its overall deadline while still moving.
    deadlineExceeded,
    // The answer outgrew the request's size limit and was aborted.
    responseTooLarge,
    // A success status came with a body that could not be read (it failed to
    // decompress, or broke the protocol part way).
    undecodableBody,
    unknown,
};

QString toString(HttpFailureType type);

// A failure of the transport itself. Its text names the type only: a response body
// can carry anything, and log lines must not.
class HttpFailure : public Error {
public:
    explicit HttpFailure(HttpFailureType type, std::optional<HttpResponse> response = std::nullopt);

    QString typeName() const override { return QStringLiteral("HttpFailure"); }
    HttpFailureType type() const { return m_type; }
    // Present for badResponse.
    const std::optional<HttpResponse>& response() const { return m_response; }

private:
    HttpFailureType m_type;
    std::optional<HttpResponse> m_response;
};

} // namespace ravolin
