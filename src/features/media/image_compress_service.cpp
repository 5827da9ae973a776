/*
 * Makes a main JPEG and its thumbnail by repeated passes through an ImageCompressor. The public
 * methods only start static coroutines and hand them the shared compressor by value, so that
 * running work keeps it alive and never reaches back into the service.
 */
#include "features/media/image_compress_service.h"

#include "features/media/photo_unreadable.h"

namespace ravolin {

QCoro::Task<CompressedPhoto> ImageCompressService::compressWithThumbnail(QString path) const {
    return compress(m_compressor, std::move(path));
}

QCoro::Task<JpegImage> ImageCompressService::fitLongSide(JpegImage image, int side, int quality) const {
    return fit(m_compressor, std::move(image), side, quality);
}

QCoro::Task<CompressedPhoto> ImageCompressService::compress(std::shared_ptr<ImageCompressor> compressor, QString path) {
    const std::optional<QByteArray> bytes = co_await compressor->compressFile(path, {kMainSide, kMainSide}, kMainQuality);
    if (!bytes) {
        throw ImageUnreadable(QStringLiteral("photo not decoded"));
    }
    JpegImage main = JpegImage::fromBytes(*bytes);
    // The first pass only brings the shorter side within its bound.
    if (main.longSide() > kMainSide) {
        // Example: the first pass brings 4000 x 3000 to 2731 x 2048, and this one brings that to
        // 2048 x 1536.
        main = co_await fit(compressor, main, kMainSide, kMainQuality);
    }
    JpegImage thumbnail = main.longSide() <= kThumbnailSide ? main : co_await fit(compressor, main, kThumbnailSide, kThumbnailQuality);
    // A very narrow photo stays too long, since its shorter side cannot go below 1 px: 10 x 30000
    // is divided by 10 and ends at 1 x 3000.
    if (main.longSide() > kMainSide || thumbnail.longSide() > kThumbnailSide) {
        throw ImageUnreadable(QStringLiteral("photo too long for its bounds"));
    }
    co_return CompressedPhoto{std::move(main), std::move(thumbnail)};
}

QCoro::Task<JpegImage> ImageCompressService::fit(std::shared_ptr<ImageCompressor> compressor, JpegImage image, int side,
                                                 int quality) {
    // A bound of 1 on the shorter side leaves the longer side's ratio the smaller one.
    const ImageBounds bounds = image.width() < image.height() ? ImageBounds{1, side} : ImageBounds{side, 1};
    const std::optional<QByteArray> bytes = co_await compressor->compressBytes(image.bytes(), bounds, quality);
    if (!bytes) {
        throw ImageUnreadable(QStringLiteral("photo not re-encoded"));
    }
    co_return JpegImage::fromBytes(*bytes);
}

} // namespace ravolin
