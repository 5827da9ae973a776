#pragma once

#include "core/async/cancel_token.h"
#include "core/async/clock.h"
#include "core/async/timer_factory.h"
#include "core/net/http_failure.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QUrl>
#include <chrono>
#include <list>
#include <memory>
#include <optional>

namespace ravolin {

class ReplyWatchdog;

// How long each stage of a request may stall before it fails.
struct HttpTimeouts {
    // Until the connection stands and the first bytes of the request go out.
    std::chrono::milliseconds connect{10'000};
    // The longest pause while the request is being written.
    std::chrono::milliseconds send{20'000};
    // The longest wait for the next bytes of the response once the request is out.
    std::chrono::milliseconds receive{20'000};
    // The longest the whole request may take, however steadily its bytes move; none: the
    // three stage timeouts added up. A server that trickles its answer a byte at a time
    // never trips a stall timeout, and must still not hold the request (or every request
    // waiting on it) for ever.
    std::optional<std::chrono::milliseconds> total = std::nullopt;

    std::chrono::milliseconds deadline() const { return total.value_or(connect + send + receive); }
};

// The largest answer a JSON request takes; a longer one is aborted while it arrives.
inline constexpr qint64 kMaxJsonResponseBytes = 8 * 1024 * 1024;

// The stage a request on the wire is in; each stage has its own timeout.
enum class HttpStage { connecting, sending, receiving };

struct HttpRequest {
    QByteArray method;
    // Relative to the base URL, e.g. "/v1/me".
    QString path;
    QList<std::pair<QString, QString>> query;
    HttpHeaders headers;
    // Sent as JSON when present.
    std::optional<QJsonValue> body;
    // Sent as it is, with its content type, when present (a form, for instance); used
    // in place of body.
    struct RawBody {
        QByteArray contentType;
        QByteArray data;
    };
    std::optional<RawBody> rawBody = std::nullopt;
    // An absolute address (a signed storage address, for instance) used in place of the
    // base URL, path and query when present.
    std::optional<QUrl> url = std::nullopt;
    // The answer's size limit (after decompression); transfers of media set their own.
    qint64 maxResponseBytes = kMaxJsonResponseBytes;
    // Whether a successful answer's body is decoded into data; a caller that reads the
    // bytes with its own reader skips the decoding. An error answer is always decoded.
    bool decodeSuccess = true;
};

// The HTTP client under the API client: JSON requests against one base URL with
// separate connect, send and receive timeouts and an overall deadline on the app's clock
// and timer factory, a cap on the answer's size, aborted when their cancel token fires.
// It follows no redirect: a 3xx answer is a bad response like any other status outside
// 2xx, so a bearer token never travels to another origin and a POST never turns into a
// GET that looks like a success. Every failure is an HttpFailure.
class HttpTransport {
public:
    struct ActiveRequest {
        QByteArray method;
        QString path;
        HttpStage stage;
    };

    HttpTransport(QUrl baseUrl, HttpTimeouts timeouts, std::shared_ptr<TimerFactory> timers, std::shared_ptr<Clock> clock);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Sends request; timeouts replaces the transport's own for this request.
    QCoro::Task<HttpResponse> send(HttpRequest request, CancelToken cancelToken,
                                   std::optional<HttpTimeouts> timeouts = std::nullopt);

    // Aborts every request on the wire; later sends fail as cancelled.
    void close();
    bool isClosed() const { return m_closed; }

    const QUrl& baseUrl() const { return m_baseUrl; }
    const HttpTimeouts& timeouts() const { return m_timeouts; }
    // The requests now on the wire, oldest first.
    QList<ActiveRequest> activeRequests() const;

private:
    QUrl urlFor(const HttpRequest& request) const;

    QUrl m_baseUrl;
    HttpTimeouts m_timeouts;
    std::shared_ptr<TimerFactory> m_timers;
    std::shared_ptr<Clock> m_clock;
    struct Active {
        QByteArray method;
        QString path;
        std::shared_ptr<ReplyWatchdog> watchdog;
    };

    QNetworkAccessManager m_manager;
    std::list<Active> m_active;
    bool m_closed = false;
};

} // namespace ravolin
