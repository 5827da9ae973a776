#include "features/media/media_http_client.h"

#include "core/async/microtask.h"
#include "core/async/worker_pool.h"
#include "core/net/reply_watchdog.h"
#include "core/util/error.h"
#include "features/media/private_files.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <array>
#include <coroutine>
#include <limits>

namespace ravolin {

namespace {

// The most bytes read from the reply, written or held at once.
constexpr qint64 kChunk = 256 * 1024;
// The most bytes of an error answer's body kept for its error code, and the most bytes of
// an upload's answer read at all.
constexpr qint64 kMaxErrorBody = 64 * 1024;

// Resumes the awaiting download once its reply has bytes to read or has finished. It
// resumes inside the reply's signal, so that a reply aborted by close() ends its
// download before close() returns.
class ReplyActivity {
public:
    explicit ReplyActivity(QPointer<QNetworkReply> reply) : m_reply(std::move(reply)) {}

    bool await_ready() const { return !m_reply || m_reply->isFinished() || m_reply->bytesAvailable() > 0; }

    void await_suspend(std::coroutine_handle<> waiter) {
        auto connections = std::make_shared<std::array<QMetaObject::Connection, 2>>();
        const auto wake = [connections, waiter] {
            for (const QMetaObject::Connection& connection : *connections) {
                QObject::disconnect(connection);
            }
            waiter.resume();
        };
        (*connections)[0] = QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, wake);
        (*connections)[1] = QObject::connect(m_reply, &QNetworkReply::finished, m_reply, wake);
    }

    void await_resume() const {}

private:
    QPointer<QNetworkReply> m_reply;
};

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

int statusOf(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

HttpResponse refusedResponse(const QNetworkReply& reply, int status, QByteArray body) {
    HttpResponse response;
    response.status = status;
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        response.headers.append({name, value});
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        response.data = document.object();
    } else if (document.isArray()) {
        response.data = document.array();
    }
    response.body = std::move(body);
    return response;
}

// Owns a reply until its download ends; the manager deletes its replies with itself,
// so the reply is only followed, never assumed alive.
struct ReplyHolder {
    QPointer<QNetworkReply> reply;
    ~ReplyHolder() {
        if (reply) {
            reply->deleteLater();
        }
    }
};

// Fails unless the finished reply answered with a status of 2xx: as the abort that ended
// it, as its connection's failure, or as the refused answer with its body.
QCoro::Task<> failUnlessAnswered(QPointer<QNetworkReply> reply, std::shared_ptr<ReplyWatchdog> watchdog, QByteArray refusedBody) {
    if (const std::optional<HttpFailureType> reason = watchdog->abortReason()) {
        // An abort ends the reply inside the caller's own call (a cancel, a timer): the
        // failure reaches the awaiting code on a later turn, as every other outcome does.
        co_await nextTurn();
        throw HttpFailure(*reason);
    }
    if (!reply) {
        throw HttpFailure(HttpFailureType::cancelled);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An error without an answer, or in the middle of a successful one, is the connection's.
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && (!status.isValid() || isSuccess(status.toInt()))) {
        throw HttpFailure(error == QNetworkReply::SslHandshakeFailedError ? HttpFailureType::badCertificate
                                                                          : HttpFailureType::connectionError);
    }
    if (!status.isValid()) {
        throw HttpFailure(HttpFailureType::unknown);
    }
    if (!isSuccess(status.toInt())) {
        throw HttpFailure(HttpFailureType::badResponse, refusedResponse(*reply, status.toInt(), std::move(refusedBody)));
    }
}

// Reads the reply into the file at path until it finishes; touches nothing of the client.
QCoro::Task<qint64> receive(QPointer<QNetworkReply> reply, std::shared_ptr<ReplyWatchdog> watchdog, QString path, qint64 limit) {
    std::shared_ptr<PrivateFileWriter> file;
    qint64 written = 0;
    QByteArray refusedBody;
    for (;;) {
        co_await ReplyActivity(reply);
        if (watchdog->abortReason() || !reply) {
            break;
        }
        if (reply->bytesAvailable() == 0) {
            if (reply->isFinished()) {
                break;
            }
            continue;
        }
        if (!isSuccess(statusOf(*reply))) {
            refusedBody += reply->read(std::max<qint64>(0, kMaxErrorBody - refusedBody.size()));
            reply->skip(reply->bytesAvailable());
            continue;
        }
        const QByteArray chunk = reply->read(std::min(kChunk, limit + 1 - written));
        if (!file) {
            file = co_await runOnWorker([path] { return std::make_shared<PrivateFileWriter>(path, PrivateFileWriter::Mode::replace); });
        }
        co_await runOnWorker([file, chunk] { file->write(chunk); });
        written += chunk.size();
        if (written > limit) {
            watchdog->stop();
            if (reply) {
                reply->abort();
            }
            co_await runOnWorker([file] { file->finish(); });
            co_return written;
        }
    }
    co_await failUnlessAnswered(reply, watchdog, std::move(refusedBody));
    co_await runOnWorker([file, path] {
        (file ? file : std::make_shared<PrivateFileWriter>(path, PrivateFileWriter::Mode::replace))->finish();
    });
    co_return written;
}

// A transfer on the wire: listed among the client's while it runs, aborted as cancelled
// when its token is, its watchdog stopped when it ends.
class ActiveTransfer {
public:
    using List = std::list<std::weak_ptr<ReplyWatchdog>>;

    ActiveTransfer(std::shared_ptr<List> active, std::shared_ptr<ReplyWatchdog> watchdog, const CancelToken& cancelToken)
        : m_active(std::move(active)), m_entry(m_active->insert(m_active->end(), watchdog)), m_watchdog(std::move(watchdog)),
          m_unlinkCancel(cancelToken.onCancel([weak = std::weak_ptr<ReplyWatchdog>(m_watchdog)](const QString&) {
              if (const auto watched = weak.lock()) {
                  watched->abort(HttpFailureType::cancelled);
              }
          })) {}
    ~ActiveTransfer() {
        m_unlinkCancel();
        m_watchdog->stop();
        m_active->erase(m_entry);
    }
    ActiveTransfer(const ActiveTransfer&) = delete;
    ActiveTransfer& operator=(const ActiveTransfer&) = delete;

private:
    std::shared_ptr<List> m_active;
    List::iterator m_entry;
    std::shared_ptr<ReplyWatchdog> m_watchdog;
    CancelToken::Unlink m_unlinkCancel;
};

bool isNetworkAddress(const QUrl& url) {
    return url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http");
}

bool hasHeader(const HttpHeaders& headers, const QByteArray& name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Waits for an upload's reply and answers how it ended; touches nothing of the client.
QCoro::Task<> finishUpload(QPointer<QNetworkReply> reply, std::shared_ptr<ReplyWatchdog> watchdog, std::shared_ptr<bool> readFailed) {
    co_await reply.data();
    if (*readFailed) {
        throw FileSystemError(QStringLiteral("the file to upload could not be read"));
    }
    co_await failUnlessAnswered(reply, watchdog, {});
}

} // namespace

MediaHttpClient::MediaHttpClient(std::shared_ptr<TimerFactory> timers, std::shared_ptr<Clock> clock, HttpTimeouts timeouts)
    : m_timers(std::move(timers)), m_clock(std::move(clock)), m_timeouts(timeouts) {}

MediaHttpClient::~MediaHttpClient() {
    close();
}

QNetworkRequest MediaHttpClient::newRequest(const QUrl& url, const CancelToken& cancelToken) const {
    if (m_closed || cancelToken.isCancelled()) {
        throw HttpFailure(HttpFailureType::cancelled);
    }
    // Only the network: an address of the server's must never read or write a local file.
    if (!isNetworkAddress(url)) {
        throw HttpFailure(HttpFailureType::unknown);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QCoro::Task<qint64> MediaHttpClient::download(QUrl url, QString path, qint64 limit, CancelToken cancelToken) {
    const QNetworkRequest request = newRequest(url, cancelToken);
    const ReplyHolder holder{m_manager.get(request)};
    holder.reply->setReadBufferSize(kChunk);

    // From here on nothing of the client is touched after a wait: the watchdog lives on
    // copies of the timers and the clock, and the download removes its own entry.
    const std::shared_ptr<TimerFactory> timers = m_timers;
    const std::shared_ptr<Clock> clock = m_clock;
    // The size is this client's own check against the limit it was given, as the file streams to disk.
    const auto watchdog = std::make_shared<ReplyWatchdog>(holder.reply.data(), m_timeouts, *timers, *clock, 0,
                                                          std::numeric_limits<qint64>::max());
    const ActiveTransfer transfer(m_active, watchdog, cancelToken);
    co_return co_await receive(holder.reply, watchdog, std::move(path), std::max<qint64>(limit, 0));
}

QCoro::Task<> MediaHttpClient::upload(QUrl url, HttpHeaders headers, UploadBody body, CancelToken cancelToken,
                                      std::chrono::milliseconds sendTimeout, UploadProgress onProgress) {
    QNetworkRequest request = newRequest(url, cancelToken);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    const qint64 size = body.size();
    if (!hasHeader(headers, QByteArrayLiteral("Content-Length"))) {
        request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    }
    const auto readFailed = std::make_shared<bool>(false);
    QIODevice* device = openUploadBody(std::move(body), readFailed).release();
    const ReplyHolder holder{m_manager.sendCustomRequest(request, QByteArrayLiteral("PUT"), device)};
    device->setParent(holder.reply);

    // From here on nothing of the client is touched after a wait (as for downloads).
    const std::shared_ptr<TimerFactory> timers = m_timers;
    const std::shared_ptr<Clock> clock = m_clock;
    HttpTimeouts timeouts = m_timeouts;
    timeouts.send = sendTimeout;
    // The storage's answer is read past and bounded below, never kept.
    const auto watchdog = std::make_shared<ReplyWatchdog>(holder.reply.data(), timeouts, *timers, *clock, size,
                                                          std::numeric_limits<qint64>::max());
    const ActiveTransfer transfer(m_active, watchdog, cancelToken);
    const auto abortAs = [weak = std::weak_ptr<ReplyWatchdog>(watchdog)](HttpFailureType reason) {
        if (const auto watched = weak.lock()) {
            watched->abort(reason);
        }
    };
    // However it trickles, the whole request ends within its stages' limits together.
    const auto deadline = timers->start(timeouts.connect + timeouts.send + timeouts.receive,
                                        [abortAs] { postMicrotask([abortAs] { abortAs(HttpFailureType::sendTimeout); }); });
    if (onProgress) {
        QObject::connect(holder.reply, &QNetworkReply::uploadProgress, holder.reply, [onProgress, size](qint64 sent, qint64 total) {
            // Qt closes an upload with a report of nothing sent of nothing, which is no progress.
            if (sent > 0 || total > 0) {
                onProgress(std::min(sent, size), size);
            }
        });
    }
    auto answered = std::make_shared<qint64>(0);
    QObject::connect(holder.reply, &QNetworkReply::readyRead, holder.reply, [reply = holder.reply, answered, abortAs] {
        *answered += reply->skip(reply->bytesAvailable());
        if (*answered > kMaxErrorBody) {
            abortAs(HttpFailureType::unknown);
        }
    });
    co_await finishUpload(holder.reply, watchdog, readFailed);
}

void MediaHttpClient::close() {
    m_closed = true;
    // Each abort ends its transfer, which removes its own entry.
    const auto active = *m_active;
    for (const std::weak_ptr<ReplyWatchdog>& entry : active) {
        if (const auto watchdog = entry.lock()) {
            watchdog->abort(HttpFailureType::cancelled);
        }
    }
}

} // namespace ravolin
