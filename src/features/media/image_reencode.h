#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QIODevice>
#include <QImage>
#include <optional>

namespace ravolin {

// The box a re-encoded image is scaled into.
struct ImageBounds {
    int width = 0;
    int height = 0;
};

// Decodes bytes with the image codec, turns the pixels upright by their EXIF
// orientation, scales them down by s = the smaller of (width / bounds.width) and
// (height / bounds.height) when s is above 1 (never up) with an averaging resize, and
// encodes a JPEG at quality without metadata. Because the smaller ratio is used, the
// side with that ratio lands on its bound and the other may stay larger. None when the
// bytes do not decode. Blocking: runs on a worker.
std::optional<QByteArray> reencodeJpeg(const QByteArray& bytes, ImageBounds bounds, int quality);

// reencodeJpeg of what source holds, read as the codec needs it: a large file is never
// held in memory whole.
std::optional<QByteArray> reencodeJpegFrom(QIODevice& source, ImageBounds bounds, int quality);

// reencodeJpeg on the worker pool; the UI thread only waits.
QCoro::Task<std::optional<QByteArray>> reencodeJpegInBackground(QByteArray bytes, ImageBounds bounds, int quality);

// The upright centre square of a photo, at most 1024 px a side, as a JPEG of quality 85
// without metadata; none when the bytes do not decode. Blocking: runs on a worker.
std::optional<QByteArray> cropAvatarSquare(const QByteArray& bytes);

// image as a JPEG of quality without EXIF, comments or any other text of the decoder;
// a colour profile is kept. Empty when the encoder fails.
QByteArray encodeJpegWithoutExif(const QImage& image, int quality);

} // namespace ravolin
