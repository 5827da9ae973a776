#include "features/media/image_reencode.h"

#include "core/async/worker_pool.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <cmath>

namespace ravolin {

namespace {

// The longest side of a square avatar.
constexpr int kAvatarSide = 1024;
constexpr int kAvatarQuality = 85;

// The size image of size is scaled down to for bounds; none when it already fits.
std::optional<QSize> scaledDown(QSize size, ImageBounds bounds) {
    const double s = std::min(double(size.width()) / bounds.width, double(size.height()) / bounds.height);
    if (!(s > 1)) {
        return std::nullopt;
    }
    return QSize(std::max(1L, std::lround(size.width() / s)), std::max(1L, std::lround(size.height() / s)));
}

// An encoder that wrote nothing failed.
std::optional<QByteArray> written(QByteArray bytes) {
    return bytes.isEmpty() ? std::nullopt : std::optional(std::move(bytes));
}

// A read-only device over bytes.
class BytesDevice : public QBuffer {
public:
    explicit BytesDevice(const QByteArray& bytes) {
        setData(bytes);
        open(QIODevice::ReadOnly);
    }
};

QImage scaledTo(const QImage& image, QSize size) {
    return image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

std::optional<QByteArray> reencodeJpeg(const QByteArray& bytes, ImageBounds bounds, int quality) {
    BytesDevice device(bytes);
    return reencodeJpegFrom(device, bounds, quality);
}

std::optional<QByteArray> reencodeJpegFrom(QIODevice& source, ImageBounds bounds, int quality) {
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    // The codec scales while it decodes (a JPEG by whole eighths in the DCT, then by
    // averaging), so a large photo never exists in full in memory. The size it is told is
    // that of the stored pixels, before they are turned upright.
    const QSize stored = reader.size();
    if (stored.isValid()) {
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        if (const std::optional<QSize> target = scaledDown(turned ? stored.transposed() : stored, bounds)) {
            reader.setScaledSize(turned ? target->transposed() : *target);
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    if (const std::optional<QSize> target = scaledDown(image.size(), bounds)) {
        image = scaledTo(image, *target);
    }
    return written(encodeJpegWithoutExif(image, quality));
}

QCoro::Task<std::optional<QByteArray>> reencodeJpegInBackground(QByteArray bytes, ImageBounds bounds, int quality) {
    co_return co_await runOnWorker([bytes = std::move(bytes), bounds, quality] { return reencodeJpeg(bytes, bounds, quality); });
}

std::optional<QByteArray> cropAvatarSquare(const QByteArray& bytes) {
    BytesDevice device(bytes);
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    const int side = std::min(image.width(), image.height());
    QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    if (side > kAvatarSide) {
        square = scaledTo(square, QSize(kAvatarSide, kAvatarSide));
    }
    return written(encodeJpegWithoutExif(square, kAvatarQuality));
}

QByteArray encodeJpegWithoutExif(const QImage& image, int quality) {
    QImage pixels = image;
    if (pixels.format() == QImage::Format_Indexed8 || pixels.format() == QImage::Format_Mono ||
        pixels.format() == QImage::Format_MonoLSB) {
        pixels = pixels.convertToFormat(pixels.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    // A bare view of the same pixels: the decoder's text keys (comments, descriptions)
    // would otherwise be written into the JPEG again.
    QImage bare(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format());
    bare.setColorSpace(pixels.colorSpace());
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArrayLiteral("jpeg"));
    writer.setQuality(quality);
    if (!writer.write(bare)) {
        return {};
    }
    return out;
}

} // namespace ravolin
