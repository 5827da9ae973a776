/*
 * Builds a JpegImage from bytes passed through stripJpegMetadata, reading the size from that
 * stripped result, and reports a FormatError or an absent frame size alike as ImageUnreadable.
 */
#include "features/media/jpeg_image.h"

#include "core/util/error.h"
#include "features/media/jpeg_segments.h"
#include "features/media/photo_unreadable.h"

namespace ravolin {

JpegImage JpegImage::fromBytes(const QByteArray& bytes) {
    try {
        QByteArray stripped = stripJpegMetadata(bytes);
        const std::optional<JpegFrameSize> size = jpegFrameSize(stripped);
        if (!size) {
            throw ImageUnreadable(QStringLiteral("no frame size"));
        }
        return JpegImage(std::move(stripped), size->width, size->height);
    } catch (const FormatError& error) {
        throw ImageUnreadable(error.message());
    }
}

} // namespace ravolin
