#include "features/media/media_http_client_bodies.h"

#include "core/async/detach.h"
#include "core/async/lifetime.h"
#include "core/async/worker_pool.h"
#include "core/util/error.h"

#include <QBuffer>
#include <QFile>
#include <cstdio>
#include <cstring>

namespace ravolin {

namespace {

// The most bytes of a file read by one worker job; at most two of them wait for the network.
constexpr qint64 kChunk = 256 * 1024;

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

// A file read on the worker pool, a chunk ahead of the network, so the UI thread never
// waits on the disk.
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

} // namespace

std::unique_ptr<QIODevice> openUploadBody(UploadBody body, std::shared_ptr<bool> readFailed) {
    if (body.filePath) {
        return std::make_unique<FileBody>(*body.filePath, body.fileSize, std::move(readFailed));
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(body.bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

} // namespace ravolin
