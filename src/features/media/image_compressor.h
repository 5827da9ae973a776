#pragma once

#include "core/state/provider.h"
#include "features/media/image_reencode.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace ravolin {

// Re-encodes photos: decode, turn upright, scale down by the smaller of the two
// side-to-bound ratios when it is above 1 (never up), encode a JPEG at quality without
// EXIF. Each operation answers none when the photo does not decode or encode.
class ImageCompressor {
public:
    virtual ~ImageCompressor() = default;

    virtual QCoro::Task<std::optional<QByteArray>> compressFile(QString path, ImageBounds bounds, int quality) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> compressBytes(QByteArray bytes, ImageBounds bounds, int quality) = 0;
};

// The desktop's: the image codec on the worker pool, reading the file there too.
class DesktopImageCompressor final : public ImageCompressor {
public:
    QCoro::Task<std::optional<QByteArray>> compressFile(QString path, ImageBounds bounds, int quality) override;
    QCoro::Task<std::optional<QByteArray>> compressBytes(QByteArray bytes, ImageBounds bounds, int quality) override;
};

// The build has no platform image compressor: the desktop's is the one.
inline const Provider<std::shared_ptr<ImageCompressor>> imageCompressorProvider{
    [](Ref&) -> std::shared_ptr<ImageCompressor> { return std::make_shared<DesktopImageCompressor>(); }, "imageCompressorProvider"};

} // namespace ravolin
