#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

// What an upload sends: bytes held in memory, or a file that is read on the worker
// pool while it goes out.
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

// The device the HTTP stack reads an upload's body from. A file's cannot rewind (a
// request that the stack would send again fails instead); it is opened when the request
// first asks for bytes, and when it cannot be read to its length the device ends with an
// error and sets readFailed.
std::unique_ptr<QIODevice> openUploadBody(UploadBody body, std::shared_ptr<bool> readFailed);

} // namespace ravolin
