#pragma once

#include "core/util/export.h"

#include "core/async/cancel_token.h"
#include "core/async/clock.h"
#include "core/async/time_providers.h"
#include "core/async/timer_factory.h"
#include "core/net/api_client.h"
#include "core/net/http_transport.h"
#include "core/state/provider.h"
#include "features/media/media_http_client_bodies.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>
#include <functional>
#include <list>
#include <memory>

namespace ravolin {

class ReplyWatchdog;

// The HTTP client of media files, downloads and uploads: absolute http or https storage
// addresses only, without the API client's base address, bearer header or any other of
// its headers, and following no redirect (a 3xx is a failure, so nothing reaches another
// origin).
class RAVOLIN_EXPORT MediaHttpClient {
public:
    // 10 s to connect, 20 s between received bytes, 60 s between sent ones; a whole file
    // may take an hour (50 MB at 14 kB/s), not the few seconds of a JSON answer.
    static constexpr HttpTimeouts kTimeouts{std::chrono::seconds(10), std::chrono::seconds(60), std::chrono::seconds(20),
                                            std::chrono::hours(1)};

    MediaHttpClient(std::shared_ptr<TimerFactory> timers, std::shared_ptr<Clock> clock, HttpTimeouts timeouts = kTimeouts);
    ~MediaHttpClient();
    MediaHttpClient(const MediaHttpClient&) = delete;
    MediaHttpClient& operator=(const MediaHttpClient&) = delete;

    // GETs url (http or https only) into an owner-only file at path, replacing one that
    // is there. The response streams to disk: each chunk is written on the worker pool
    // before the next is read, so memory stays small for any size. At most limit + 1
    // bytes are written; answers how many, more than limit meaning the response was
    // longer (its reading then stops). Fails with HttpFailure (a status outside 2xx,
    // whose body is never written, included) or FileSystemError.
    QCoro::Task<qint64> download(QUrl url, QString path, qint64 limit, CancelToken cancelToken);

    // PUTs body to url with exactly headers (and its length when they name none). The
    // body may stall at most sendTimeout between two sent parts, and the whole request
    // may last no longer than its stages' limits together. The answer's body is read
    // only to be dropped, a small one at that. Fails with HttpFailure (a status outside
    // 2xx included) or, when the file cannot be read to its end, FileSystemError.
    QCoro::Task<> upload(QUrl url, HttpHeaders headers, UploadBody body, CancelToken cancelToken,
                         std::chrono::milliseconds sendTimeout, UploadProgress onProgress = {});

    // Aborts every download and upload; later ones fail as cancelled.
    void close();

private:
    // A request of url with no redirect followed; fails as cancelled once the client is
    // closed or the token cancelled, and as unknown for an address that is not http(s).
    QNetworkRequest newRequest(const QUrl& url, const CancelToken& cancelToken) const;

    struct Shared;
    std::shared_ptr<TimerFactory> m_timers;
    std::shared_ptr<Clock> m_clock;
    HttpTimeouts m_timeouts;
    QNetworkAccessManager m_manager;
    // The transfers on the wire, shared with them: a transfer ending after the client
    // is gone removes itself from here.
    std::shared_ptr<std::list<std::weak_ptr<ReplyWatchdog>>> m_active = std::make_shared<std::list<std::weak_ptr<ReplyWatchdog>>>();
    bool m_closed = false;
};

// The app's media HTTP client; disposing the provider closes it.
inline const Provider<std::shared_ptr<MediaHttpClient>> mediaHttpClientProvider{
    [](Ref& ref) {
        auto client = std::make_shared<MediaHttpClient>(ref.read(timerFactoryProvider), ref.read(clockProvider));
        ref.onDispose([client] { client->close(); });
        return client;
    },
    "mediaHttpClientProvider"};

// Runs request with a transport token of its own, linked to cancelToken while the
// request runs: cancelling cancelToken (or its being cancelled already) cancels the
// transport token with "screen closed".
template <typename T>
QCoro::Task<T> runLinkedRequest(CancelToken cancelToken, std::function<QCoro::Task<T>(CancelToken)> request) {
    CancelToken transport;
    struct Link {
        CancelToken::Unlink unlink;
        ~Link() { unlink(); }
    } link{bindRequestToScreen(cancelToken, [transport] { transport.cancel(QStringLiteral("screen closed")); })};
    co_return co_await request(transport);
}

} // namespace ravolin
