#include "server/request_log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ravolin::testbackend {

std::optional<QByteArray> ReceivedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

QJsonObject ReceivedRequest::json() const {
    return QJsonDocument::fromJson(body).object();
}

QJsonObject ReceivedRequest::toJson() const {
    QJsonObject headerObject;
    for (const auto& [key, value] : headers) {
        headerObject.insert(QString::fromLatin1(key).toLower(), QString::fromLatin1(value));
    }
    return QJsonObject{{QStringLiteral("method"), method},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("query"), query},
                       {QStringLiteral("headers"), headerObject},
                       {QStringLiteral("body"), QString::fromUtf8(body)},
                       {QStringLiteral("receivedAt"), receivedAt.toString(Qt::ISODateWithMs)}};
}

void RequestLog::add(ReceivedRequest request) {
    m_requests.append(std::move(request));
}

QList<ReceivedRequest> RequestLog::received(const QString& path) const {
    if (path.isEmpty()) {
        return m_requests;
    }
    QList<ReceivedRequest> matching;
    for (const ReceivedRequest& request : m_requests) {
        if (request.path == path) {
            matching.append(request);
        }
    }
    return matching;
}

void RequestLog::clear() {
    m_requests.clear();
}

} // namespace ravolin::testbackend
