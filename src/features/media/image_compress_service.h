#pragma once

#include "core/state/provider.h"
#include "features/media/image_compressor.h"
#include "features/media/jpeg_image.h"

#include <QCoroTask>
#include <QString>
#include <memory>

namespace ravolin {

// A photo made ready to send: the main image and its thumbnail (the same image when the
// photo is small).
struct CompressedPhoto {
    JpegImage main;
    JpegImage thumbnail;
};

// Turns photos into JPEGs the app encoded itself, sized to fixed bounds and without
// metadata. Holds no state between calls.
class ImageCompressService {
public:
    // The longest side of a main image, and its JPEG quality.
    static constexpr int kMainSide = 2048;
    static constexpr int kMainQuality = 80;
    // The longest side of a thumbnail, and its JPEG quality.
    static constexpr int kThumbnailSide = 400;
    static constexpr int kThumbnailQuality = 70;

    explicit ImageCompressService(std::shared_ptr<ImageCompressor> compressor) : m_compressor(std::move(compressor)) {}

    // The photo at path as a main image of at most 2048 px and a thumbnail of at most
    // 400 px on the longer side; fails with ImageUnreadable when it does not decode or
    // cannot be brought within both bounds.
    QCoro::Task<CompressedPhoto> compressWithThumbnail(QString path) const;

    // image re-encoded at quality with its longer side scaled to side, unless it is more
    // than side times as long as it is wide; fails with ImageUnreadable.
    QCoro::Task<JpegImage> fitLongSide(JpegImage image, int side, int quality) const;

private:
    static QCoro::Task<CompressedPhoto> compress(std::shared_ptr<ImageCompressor> compressor, QString path);
    static QCoro::Task<JpegImage> fit(std::shared_ptr<ImageCompressor> compressor, JpegImage image, int side, int quality);

    std::shared_ptr<ImageCompressor> m_compressor;
};

inline const Provider<std::shared_ptr<ImageCompressService>> imageCompressServiceProvider{
    [](Ref& ref) { return std::make_shared<ImageCompressService>(ref.read(imageCompressorProvider)); }, "imageCompressServiceProvider"};

} // namespace ravolin
