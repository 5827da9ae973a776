#include "features/media/media_upload_client.h"

#include "core/async/detach.h"
#include "core/async/lifetime.h"
#include "core/async/microtask.h"
#include "core/async/worker_pool.h"
#include "core/net/reply_watchdog.h"
#include "core/util/error.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <cstdio>
#include <cstring>

namespace ravolin {

namespace {

// The most bytes of a file read by one worker job; at most two of them wait for the network.
constexpr qint64 kChunk = 256 * 1024;
// The most bytes of a storage answer read (and dropped): storage answers are small.
constexpr qint64 kMaxAnswer = 64 * 1024;

// A C file handle shared by the worker jobs that read it one after another; closed with
// the last of them. Not a QObject, so any thread may end it.
class SharedFile {
public:
    static std::shared_ptr<SharedFile> open(const QString& path) {
        std::FILE* handle = std::fopen(QFile::encodeName(path).constData(), "rb");
        if (!handle) {
            throw FileSystemError(QStringLiteral("the file to upload could not be opened"));
        }
        return std::make_shared<SharedFile>(handle);
    }
    explicit SharedFile(std::FILE* handle) : m_handle(handle) {}
    ~SharedFile() { std::fclose(m_handle); }
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    // Exactly count bytes, or FileSystemError: a file that ends early has changed.
    QByteArray read(qint64 count) {
        QByteArray chunk(count, Qt::Uninitialized);
        if (std::fread(chunk.data(), 1, static_cast<size_t>(count), m_handle) != static_cast<size_t>(count)) {
            throw FileSystemError(QStringLiteral("the file to upload ended early"));
        }
        return chunk;
    }

private:
    std::FILE* m_handle;
};

// The body of an upload read from a file on the worker pool, a chunk ahead of the
// network, so the UI thread never waits on the disk. It opens the file when the request
// first asks for bytes. It cannot rewind: a request that the HTTP stack would send again
// fails instead. A read that fails ends the body with an error and sets readFailed.
class FileBody final : public QIODevice {
public:
    FileBody(QString path, qint64 size, std::shared_ptr<bool> readFailed)
        : m_path(std::move(path)), m_size(size), m_readFailed(std::move(readFailed)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_buffer.size() - m_position; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (*m_readFailed) {
            return -1;
        }
        const qint64 count = std::min<qint64>(maxSize, m_buffer.size() - m_position);
        std::memcpy(data, m_buffer.constData() + m_position, static_cast<size_t>(count));
        m_position += count;
        if (m_position == m_buffer.size()) {
            m_buffer.clear();
            m_position = 0;
        }
        fetch();
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void fetch() {
        if (m_reading || *m_readFailed || m_fetched >= m_size || bytesAvailable() >= kChunk) {
            return;
        }
        m_reading = true;
        detach(readChunk(), QStringLiteral("media: upload body not read"));
    }

    QCoro::Task<> readChunk() {
        const qint64 count = std::min(kChunk, m_size - m_fetched);
        QByteArray chunk;
        bool failed = false;
        try {
            std::pair<std::shared_ptr<SharedFile>, QByteArray> read =
                co_await m_lifetime.guard(runOnWorker([file = m_file, path = m_path, count]() mutable {
                    if (!file) {
                        file = SharedFile::open(path);
                    }
                    QByteArray bytes = file->read(count);
                    return std::make_pair(std::move(file), std::move(bytes));
                }));
            m_file = std::move(read.first);
            chunk = std::move(read.second);
        } catch (const LifetimeEnded&) {
            throw;
        } catch (...) {
            failed = true;
        }
        m_reading = false;
        if (failed) {
            *m_readFailed = true;
        } else {
            m_buffer = m_buffer.mid(m_position) + chunk;
            m_position = 0;
            m_fetched += chunk.size();
        }
        emit readyRead();
        fetch();
    }

    QString m_path;
    qint64 m_size;
    std::shared_ptr<bool> m_readFailed;
    std::shared_ptr<SharedFile> m_file;
    QByteArray m_buffer;
    qint64 m_position = 0;
    qint64 m_fetched = 0;
    bool m_reading = false;
    Lifetime m_lifetime;
};

// Bytes held in memory, read once.
class BytesBody final : public QIODevice {
public:
    explicit BytesBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_position; }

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

bool hasHeader(const HttpHeaders& headers, const QByteArray& name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool isTransportError(QNetworkReply::NetworkError error) {
    // Connection-level (1..99) and proxy (101..199) errors; higher codes come with a status.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Owns a reply until its upload ends; the manager deletes its replies with itself, so
// the reply is only followed, never assumed alive.
struct ReplyHolder {
    QPointer<QNetworkReply> reply;
    ~ReplyHolder() {
        if (reply) {
            reply->deleteLater();
        }
    }
};

} // namespace

MediaUploadClient::MediaUploadClient(std::shared_ptr<TimerFactory> timers, std::shared_ptr<Clock> clock)
    : m_timers(std::move(timers)), m_clock(std::move(clock)) {}

MediaUploadClient::~MediaUploadClient() {
    close();
}

QCoro::Task<> MediaUploadClient::put(QUrl url, HttpHeaders headers, UploadBody body, CancelToken cancelToken,
                                     std::chrono::milliseconds sendTimeout, UploadProgress onProgress) {
    if (m_closed || cancelToken.isCancelled()) {
        throw HttpFailure(HttpFailureType::cancelled);
    }
    // Only the network: an address of the server's must never write a local file.
    if (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")) {
        throw HttpFailure(HttpFailureType::unknown);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    const qint64 size = body.size();
    if (!hasHeader(headers, QByteArrayLiteral("Content-Length"))) {
        request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    }
    const auto readFailed = std::make_shared<bool>(false);
    QIODevice* device = body.filePath ? static_cast<QIODevice*>(new FileBody(*body.filePath, size, readFailed))
                                      : new BytesBody(std::move(body.bytes));
    const ReplyHolder holder{m_manager.sendCustomRequest(request, QByteArrayLiteral("PUT"), device)};
    device->setParent(holder.reply);

    // From here on nothing of the client is touched after a wait: the watchdog lives on
    // copies of the timers and the clock, and the upload removes its own entry.
    const std::shared_ptr<TimerFactory> timers = m_timers;
    const std::shared_ptr<Clock> clock = m_clock;
    HttpTimeouts timeouts = kTimeouts;
    timeouts.send = sendTimeout;
    const auto watchdog = std::make_shared<ReplyWatchdog>(holder.reply.data(), timeouts, *timers, *clock, size);
    const std::weak_ptr<ReplyWatchdog> weakWatchdog = watchdog;
    const auto abortAs = [weakWatchdog](HttpFailureType reason) {
        if (const auto watched = weakWatchdog.lock()) {
            watched->abort(reason);
        }
    };
    // However it trickles, the whole request ends within its stages' limits together.
    const auto deadline = timers->start(timeouts.connect + timeouts.send + timeouts.receive,
                                        [abortAs] { postMicrotask([abortAs] { abortAs(HttpFailureType::sendTimeout); }); });
    const auto active = m_active;
    struct Registration {
        std::shared_ptr<std::list<std::weak_ptr<ReplyWatchdog>>> active;
        std::list<std::weak_ptr<ReplyWatchdog>>::iterator entry;
        CancelToken::Unlink unlinkCancel;
        std::shared_ptr<ReplyWatchdog> watchdog;
        ~Registration() {
            unlinkCancel();
            watchdog->stop();
            active->erase(entry);
        }
    } registration{active, active->insert(active->end(), watchdog),
                   cancelToken.onCancel([abortAs](const QString&) { abortAs(HttpFailureType::cancelled); }), watchdog};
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
        if (*answered > kMaxAnswer) {
            abortAs(HttpFailureType::unknown);
        }
    });

    co_await holder.reply.data();

    if (*readFailed) {
        throw FileSystemError(QStringLiteral("the file to upload could not be read"));
    }
    if (const std::optional<HttpFailureType> reason = watchdog->abortReason()) {
        // An abort ends the reply inside the caller's own call (a cancel, a timer): the
        // failure reaches the awaiting code on a later turn, as every other outcome does.
        co_await nextTurn();
        throw HttpFailure(*reason);
    }
    if (!holder.reply) {
        throw HttpFailure(HttpFailureType::cancelled);
    }
    const QVariant status = holder.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = holder.reply->error();
    if (isTransportError(error) || !status.isValid()) {
        throw HttpFailure(error == QNetworkReply::SslHandshakeFailedError ? HttpFailureType::badCertificate
                                                                          : HttpFailureType::connectionError);
    }
    if (status.toInt() < 200 || status.toInt() > 299) {
        HttpResponse refused;
        refused.status = status.toInt();
        for (const auto& [name, value] : holder.reply->rawHeaderPairs()) {
            refused.headers.append({name, value});
        }
        throw HttpFailure(HttpFailureType::badResponse, std::move(refused));
    }
}

void MediaUploadClient::close() {
    m_closed = true;
    // Each abort ends its upload, which removes its own entry.
    const auto active = *m_active;
    for (const std::weak_ptr<ReplyWatchdog>& entry : active) {
        if (const auto watchdog = entry.lock()) {
            watchdog->abort(HttpFailureType::cancelled);
        }
    }
}

} // namespace ravolin
