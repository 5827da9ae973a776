#pragma once

#include "server/backend_request.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>

namespace ravolin::testbackend {

// A request as it reached the server, before any fault or endpoint saw it.
struct ReceivedRequest {
    QString method;
    QString path;
    QString query;
    Headers headers;
    QByteArray body;
    QDateTime receivedAt;

    std::optional<QByteArray> header(const QByteArray& name) const;
    // The body as a JSON object; empty when it is none.
    QJsonObject json() const;
    // The form the control interface hands out: credentials (authorization and cookie
    // headers, passwords in bodies) replaced by "<redacted>".
    QJsonObject toJson() const;
};

// Everything the server received (except its control interface), oldest first.
class RequestLog {
public:
    void add(ReceivedRequest request);
    // All requests, or those on one path.
    QList<ReceivedRequest> received(const QString& path = {}) const;
    void clear();

private:
    QList<ReceivedRequest> m_requests;
};

} // namespace ravolin::testbackend
