#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace ravolin {

// The byte-level JPEG reader: it walks the segment structure of a JPEG held in memory
// in one pass, never decoding a pixel. Every read is checked against the end of the
// bytes; a structure that does not add up fails with a FormatError whose message says
// what is wrong ("not a JPEG", "bad JPEG segment length", ...).

// Fails unless bytes has at least 4 bytes and starts with FF D8.
void checkJpegSignature(QByteArrayView bytes);

struct JpegMarker {
    quint8 code = 0;
    // Where the last 0xFF before the code lies: fill bytes before it are not part of
    // the segment.
    qsizetype position = 0;
};

// The marker at position, which must hold 0xFF; fill bytes (more 0xFF) are skipped.
JpegMarker readJpegMarker(QByteArrayView bytes, qsizetype position);

// The end of the segment whose marker's 0xFF lies at position, from its length field.
qsizetype jpegSegmentEnd(QByteArrayView bytes, qsizetype position);

// The end of the entropy-coded data that starts with the start-of-scan marker at
// position, through any further tables and scans, up to and including the end-of-image
// marker.
qsizetype jpegScanEnd(QByteArrayView bytes, qsizetype position);

// The same JPEG without its metadata: the EXIF/XMP (APP1) and APP13 segments, comments,
// fill bytes before markers and anything after the end-of-image marker are dropped;
// everything else (APP0, the colour profile in APP2, tables, frame header, every scan)
// is kept byte for byte. Stripping a stripped JPEG changes nothing.
QByteArray stripJpegMetadata(QByteArrayView bytes);

struct JpegFrameSize {
    int height = 0;
    int width = 0;
    bool operator==(const JpegFrameSize&) const = default;
};

// The size in the first frame header before the first scan; none when there is no
// frame header there.
std::optional<JpegFrameSize> jpegFrameSize(QByteArrayView bytes);

} // namespace ravolin
