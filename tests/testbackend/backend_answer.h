#pragma once

#include "core/async/run_task.h"
#include "core/net/http_transport.h"

#include <QJsonObject>

namespace ravolin::test {

// What the backend answered, an error status as much as a success.
struct BackendAnswer {
    int status = 0;
    QJsonObject body;
    HttpHeaders headers;

    std::optional<QByteArray> header(const QByteArray& name) const { return HttpResponse{status, headers, {}, {}}.header(name); }
    QString errorCode() const { return body.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(); }
};

// Sends request over transport and runs the event loop until it is answered; fails only
// when no answer came at all.
inline BackendAnswer askBackend(HttpTransport& transport, HttpRequest request) {
    HttpResponse response;
    try {
        response = runTask(transport.send(std::move(request), CancelToken()));
    } catch (const HttpFailure& failure) {
        if (!failure.response()) {
            throw;
        }
        response = *failure.response();
    }
    return BackendAnswer{response.status, response.data.toObject(), response.headers};
}

} // namespace ravolin::test
