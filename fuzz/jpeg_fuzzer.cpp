// Feeds arbitrary bytes to the JPEG segment reader. Beyond "no crash, leak or undefined
// behaviour" it checks what must hold for any input: a failure is a FormatError (an
// ImageUnreadable for JpegImage), a stripped JPEG is no longer than its source, starts
// with FF D8, ends at its end-of-image marker, strips to itself again, and has the frame
// size of its source.

#include "core/util/error.h"
#include "features/media/jpeg_image.h"
#include "features/media/jpeg_segments.h"
#include "features/media/photo_unreadable.h"
#include "fuzz_property.h"

#include <cstdint>
#include <optional>

using namespace ravolin;
using namespace ravolin::fuzz;

namespace {

// The frame size, or none when the reader fails: both outcomes are compared.
std::optional<std::optional<JpegFrameSize>> frameSizeOf(QByteArrayView bytes) {
    try {
        return jpegFrameSize(bytes);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto sourceSize = frameSizeOf(input);

    QByteArray stripped;
    try {
        stripped = stripJpegMetadata(input);
    } catch (const FormatError&) {
        try {
            JpegImage::fromBytes(input);
            broken("a JPEG that does not strip is no image");
        } catch (const ImageUnreadable&) {
        }
        return 0;
    }
    require(stripped.size() <= input.size(), "stripping never adds bytes");
    require(stripped.startsWith("\xFF\xD8") && stripped.endsWith("\xFF\xD9"), "a stripped JPEG runs from FF D8 to FF D9");
    require(stripJpegMetadata(stripped) == stripped, "stripping a stripped JPEG changes nothing");
    require(frameSizeOf(stripped) == sourceSize, "stripping keeps the frame size");

    try {
        const JpegImage image = JpegImage::fromBytes(input);
        require(image.bytes() == stripped, "an image holds the stripped bytes");
        require(sourceSize && *sourceSize && image.width() == (*sourceSize)->width && image.height() == (*sourceSize)->height,
                "an image has the size of its frame header");
    } catch (const ImageUnreadable&) {
        require(!sourceSize || !*sourceSize, "only a JPEG without a frame size is no image");
    }
    return 0;
}
