#include "core/net/http_transport.h"

#include "core/async/microtask.h"
#include "core/net/path_segment.h"
#include "core/net/reply_watchdog.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstring>

namespace ravolin {

namespace {

// Owns a reply until the request ends. The manager deletes its replies with itself,
// so the reply is only followed, never assumed alive.
class ReplyHolder {
public:
    explicit ReplyHolder(QNetworkReply* reply) : m_reply(reply) {}
    ~ReplyHolder() {
        if (m_reply) {
            m_reply->deleteLater();
        }
    }
    ReplyHolder(const ReplyHolder&) = delete;
    ReplyHolder& operator=(const ReplyHolder&) = delete;
    QNetworkReply* get() const { return m_reply.data(); }
    QNetworkReply* operator->() const { return m_reply.data(); }

private:
    QPointer<QNetworkReply> m_reply;
};

// A request body that can be read once only. Qt's HTTP stack silently sends a request
// again when its connection closes before the answer, a POST included; with a body it
// cannot rewind it reports the closed connection instead, so a request with a body
// reaches the server at most once per attempt: retrying is the API client's decision.
// (A request without a body has nothing to rewind and may still be repeated by Qt once;
// giving it an empty body would hide when it went out, which its timeouts depend on.)
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_data.size() - m_position + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = std::min<qint64>(maxSize, m_data.size() - m_position);
        std::memcpy(data, m_data.constData() + m_position, static_cast<size_t>(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

QJsonValue decodeJson(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return QJsonValue(QJsonValue::Undefined);
    }
    if (document.isObject()) {
        return document.object();
    }
    if (document.isArray()) {
        return document.array();
    }
    return QJsonValue(QJsonValue::Undefined);
}

QByteArray encodeJson(const QJsonValue& value) {
    if (value.isObject()) {
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    }
    if (value.isArray()) {
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    }
    // A bare value: wrap it in an array and strip the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

bool isTransportError(QNetworkReply::NetworkError error) {
    // Connection-level errors (1..99) and proxy errors (101..199); higher codes carry an
    // HTTP status, except the failed resend.
    return (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ContentReSendError;
}

HttpFailureType outcomeOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ContentReSendError:
        // The connection closed before the answer, and the body could not go again.
        return HttpFailureType::connectionError;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpFailureType::badCertificate;
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return HttpFailureType::unknown;
    default:
        return HttpFailureType::connectionError;
    }
}

} // namespace

HttpTransport::HttpTransport(QUrl baseUrl, HttpTimeouts timeouts, std::shared_ptr<TimerFactory> timers,
                             std::shared_ptr<Clock> clock)
    : m_baseUrl(std::move(baseUrl)), m_timeouts(timeouts), m_timers(std::move(timers)), m_clock(std::move(clock)) {
    // Qt follows redirects by default, handing the request's headers (the bearer token
    // among them) to wherever the server points, and turning a redirected POST into a
    // GET without its body. A 3xx reaches the caller as the failure it is.
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpTransport::~HttpTransport() {
    close();
}

QCoro::Task<HttpResponse> HttpTransport::send(HttpRequest request, CancelToken cancelToken,
                                              std::optional<HttpTimeouts> timeouts) {
    if (m_closed || cancelToken.isCancelled()) {
        throw HttpFailure(HttpFailureType::cancelled);
    }
    const QUrl url = urlFor(request);
    // Qt folds "%2E" back into ".", so a segment of dots cannot be sent as data: such a
    // request never leaves, rather than reach another target.
    if (!request.url && !isSafeRequestPath(url.path(QUrl::FullyEncoded))) {
        throw HttpFailure(HttpFailureType::unknown);
    }
    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }
    QNetworkReply* sent = nullptr;
    qint64 bodySize = 0;
    if (request.body || request.rawBody) {
        const QByteArray body = request.rawBody ? request.rawBody->data : encodeJson(*request.body);
        bodySize = body.size();
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader,
                                 request.rawBody ? request.rawBody->contentType : QByteArrayLiteral("application/json"));
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto* bodyDevice = new OneShotBody(body);
        sent = m_manager.sendCustomRequest(networkRequest, request.method, bodyDevice);
        bodyDevice->setParent(sent);
    } else {
        sent = m_manager.sendCustomRequest(networkRequest, request.method);
    }
    ReplyHolder reply(sent);

    auto watchdog = std::make_shared<ReplyWatchdog>(reply.get(), timeouts.value_or(m_timeouts), *m_timers, *m_clock, bodySize,
                                                    request.maxResponseBytes);
    const auto entry = m_active.insert(m_active.end(), Active{request.method, request.path, watchdog});
    const std::weak_ptr<ReplyWatchdog> weakWatchdog = watchdog;
    const CancelToken::Unlink unlinkCancel = cancelToken.onCancel([weakWatchdog](const QString&) {
        if (auto watched = weakWatchdog.lock()) {
            watched->abort(HttpFailureType::cancelled);
        }
    });

    co_await reply.get();

    // Everything below runs while the transport is alive: its destructor aborts every
    // reply, and the aborted replies end here before it returns.
    unlinkCancel();
    watchdog->stop();
    m_active.erase(entry);
    if (const auto reason = watchdog->abortReason()) {
        // An abort finishes the reply inside the caller's own call (a cancel, a timer);
        // the failure reaches the awaiting code on a later turn, as every other outcome does.
        co_await nextTurn();
        throw HttpFailure(*reason);
    }

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports a 307 or 308 to a request whose body it cannot send again as a failed
    // resend, although the redirect is all the server said.
    const bool redirect = status.isValid() && status.toInt() >= 300 && status.toInt() <= 399;
    if (isTransportError(error) && !redirect) {
        throw HttpFailure(outcomeOf(error));
    }
    if (!status.isValid()) {
        throw HttpFailure(HttpFailureType::unknown);
    }
    HttpResponse response;
    response.status = status.toInt();
    if (error != QNetworkReply::NoError && response.status < 300) {
        // A success status whose body then broke (a failed decompression leaves it empty):
        // what arrived is not the answer.
        throw HttpFailure(HttpFailureType::undecodableBody);
    }
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        response.headers.append({name, value});
    }
    response.body = reply->readAll();
    const bool success = response.status >= 200 && response.status <= 299;
    if (!success || request.decodeSuccess) {
        response.data = decodeJson(response.body);
    }
    if (!success) {
        throw HttpFailure(HttpFailureType::badResponse, std::move(response));
    }
    co_return response;
}

void HttpTransport::close() {
    m_closed = true;
    // Each abort ends its send() call, which removes its own entry.
    const auto active = m_active;
    for (const auto& request : active) {
        request.watchdog->abort(HttpFailureType::cancelled);
    }
}

QList<HttpTransport::ActiveRequest> HttpTransport::activeRequests() const {
    QList<ActiveRequest> requests;
    for (const auto& request : m_active) {
        requests.append({request.method, request.path, request.watchdog->stage()});
    }
    return requests;
}

QUrl HttpTransport::urlFor(const HttpRequest& request) const {
    if (request.url) {
        return *request.url;
    }
    QUrl url = m_baseUrl;
    // The path comes percent-encoded (pathSegment): "%2F" in an id stays data.
    url.setPath(m_baseUrl.path().chopped(m_baseUrl.path().endsWith(QLatin1Char('/')) ? 1 : 0) + request.path, QUrl::TolerantMode);
    if (!request.query.isEmpty()) {
        QStringList pairs;
        for (const auto& [key, value] : request.query) {
            pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
        }
        url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return url;
}

} // namespace ravolin
