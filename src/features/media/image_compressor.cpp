/*
 * Runs JPEG re-encoding in the background, for a file that is opened inside the worker job or for
 * bytes already in memory.
 */
#include "features/media/image_compressor.h"

#include "core/async/worker_pool.h"
#include "core/util/error.h"

#include <QFile>

namespace ravolin {

QCoro::Task<std::optional<QByteArray>> DesktopImageCompressor::compressFile(QString path, ImageBounds bounds, int quality) {
    co_return co_await runOnWorker([path = std::move(path), bounds, quality] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Thrown rather than answered as none, which stands for a photo that does not decode
            // or encode.
            throw FileSystemError(QStringLiteral("photo not readable"));
        }
        return reencodeJpegFrom(file, bounds, quality);
    });
}

QCoro::Task<std::optional<QByteArray>> DesktopImageCompressor::compressBytes(QByteArray bytes, ImageBounds bounds, int quality) {
    co_return co_await reencodeJpegInBackground(std::move(bytes), bounds, quality);
}

} // namespace ravolin
