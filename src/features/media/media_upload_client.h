#pragma once

#include "core/async/cancel_token.h"
#include "core/async/clock.h"
#include "core/async/time_providers.h"
#include "core/async/timer_factory.h"
#include "core/net/http_failure.h"
#include "core/net/http_transport.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>
#include <chrono>
#include <functional>
#include <list>
#include <memory>

namespace ravolin {

class ReplyWatchdog;

// What a storage upload sends: bytes held in memory, or a file that is read on the
// worker pool while it goes out.
struct UploadBody {
    QByteArray bytes;
    // A file to send in place of bytes, with the length it must have.
    std::optional<QString> filePath;
    qint64 fileSize = 0;

    static UploadBody ofBytes(QByteArray data) { return UploadBody{std::move(data), std::nullopt, 0}; }
    static UploadBody ofFile(QString path, qint64 size) { return UploadBody{{}, std::move(path), size}; }
    qint64 size() const { return filePath ? fileSize : bytes.size(); }
};

// Called with the bytes sent so far and the body's size.
using UploadProgress = std::function<void(qint64 sent, qint64 total)>;

// The HTTP client of the media storage's upload addresses: absolute http or https
// addresses only, without the API client's base address, bearer header or any other of
// its headers, following no redirect (a 3xx is a failure, so no file reaches another
// origin), and never reading more than a small answer.
class MediaUploadClient {
public:
    // 10 s to connect, 60 s between sent bytes, 20 s between received ones.
    static constexpr HttpTimeouts kTimeouts{std::chrono::seconds(10), std::chrono::seconds(60), std::chrono::seconds(20)};

    MediaUploadClient(std::shared_ptr<TimerFactory> timers, std::shared_ptr<Clock> clock);
    ~MediaUploadClient();
    MediaUploadClient(const MediaUploadClient&) = delete;
    MediaUploadClient& operator=(const MediaUploadClient&) = delete;

    // PUTs body to url with exactly headers (and its length when they name none). The
    // body may stall at most sendTimeout between two sent parts, and the whole request
    // may last no longer than the three stages' limits together. Fails with HttpFailure
    // (a status outside 2xx included; its body is never kept) or, when the file cannot
    // be read to its end, FileSystemError.
    QCoro::Task<> put(QUrl url, HttpHeaders headers, UploadBody body, CancelToken cancelToken,
                      std::chrono::milliseconds sendTimeout, UploadProgress onProgress = {});

    // Aborts every upload; later ones fail as cancelled.
    void close();

private:
    std::shared_ptr<TimerFactory> m_timers;
    std::shared_ptr<Clock> m_clock;
    QNetworkAccessManager m_manager;
    // The uploads on the wire, shared with them: an upload ending after the client is
    // gone removes itself from here.
    std::shared_ptr<std::list<std::weak_ptr<ReplyWatchdog>>> m_active = std::make_shared<std::list<std::weak_ptr<ReplyWatchdog>>>();
    bool m_closed = false;
};

// The app's media upload client; disposing the provider closes it.
inline const Provider<std::shared_ptr<MediaUploadClient>> mediaUploadClientProvider{
    [](Ref& ref) {
        auto client = std::make_shared<MediaUploadClient>(ref.read(timerFactoryProvider), ref.read(clockProvider));
        ref.onDispose([client] { client->close(); });
        return client;
    },
    "mediaUploadClientProvider"};

} // namespace ravolin
