/*
 * Walks a JPEG held in memory from marker to marker, either to copy it without its metadata or to
 * find its frame size. Both walks check the signature, start behind FF D8 and use each segment's
 * length field to hop to the next marker, going no further than the first start-of-scan. Stripping
 * then leaves the rest to jpegScanEnd, which searches the compressed data for the end-of-image
 * marker. A structure that does not add up leaves through broken(), which throws.
 */
#include "features/media/jpeg_segments.h"

#include "core/util/error.h"

#include <cstring>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

constexpr quint8 kMarkerStart = 0xFF;
constexpr quint8 kStartOfImage = 0xD8;
constexpr quint8 kEndOfImage = 0xD9;
constexpr quint8 kStartOfScan = 0xDA;
constexpr quint8 kApp1 = 0xE1;
constexpr quint8 kApp13 = 0xED;
constexpr quint8 kComment = 0xFE;
// A segment's length counts its two length bytes: anything shorter is broken.
constexpr int kMinSegmentLength = 2;
// A frame header holds precision, height and width after its length.
constexpr int kMinFrameHeaderLength = 7;

[[noreturn]] void broken(const char* message) {
    throw FormatError(QString::fromLatin1(message));
}

quint8 at(QByteArrayView bytes, qsizetype position) {
    return static_cast<quint8>(bytes[position]);
}

int uint16At(QByteArrayView bytes, qsizetype position) {
    // Big-endian, as JPEG stores its numbers: 01 2C gives 1 * 256 + 44 = 300. The caller must have
    // checked that position + 1 exists.
    return (at(bytes, position) << 8) | at(bytes, position + 1);
}

// The length field of the segment at m, checked to be readable and at least 2.
int segmentLength(QByteArrayView bytes, qsizetype m) {
    // Covers only the four header bytes; callers still have to compare the segment's end with the
    // size.
    if (m + 3 >= bytes.size()) {
        broken("JPEG ends inside a segment header");
    }
    const int length = uint16At(bytes, m + 2);
    if (length < kMinSegmentLength) {
        broken("bad JPEG segment length");
    }
    return length;
}

bool isFrameHeader(quint8 code) {
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) lie in the same range
    // but carry no frame size.
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

bool isRestartMarker(quint8 code) {
    return code >= 0xD0 && code <= 0xD7;
}

} // namespace

void checkJpegSignature(QByteArrayView bytes) {
    if (bytes.size() < 4 || at(bytes, 0) != kMarkerStart || at(bytes, 1) != kStartOfImage) {
        broken("not a JPEG");
    }
}

JpegMarker readJpegMarker(QByteArrayView bytes, qsizetype position) {
    const qsizetype n = bytes.size();
    if (position >= n || at(bytes, position) != kMarkerStart) {
        broken("JPEG segment does not start with 0xFF");
    }
    // Stops on the last 0xFF: for FF FF E1 at 0, the marker is E1 at position 1.
    while (position + 1 < n && at(bytes, position + 1) == kMarkerStart) {
        ++position;
    }
    if (position + 1 >= n) {
        broken("JPEG ends inside a marker");
    }
    return {at(bytes, position + 1), position};
}

qsizetype jpegSegmentEnd(QByteArrayView bytes, qsizetype position) {
    if (position + 3 >= bytes.size()) {
        broken("JPEG ends inside a segment header");
    }
    const int length = uint16At(bytes, position + 2);
    // The length leaves out the marker's own two bytes, hence the 2: a segment at 2 with length 16
    // ends at 20.
    if (length < kMinSegmentLength || position + length + 2 > bytes.size()) {
        broken("bad JPEG segment length");
    }
    return position + length + 2;
}

qsizetype jpegScanEnd(QByteArrayView bytes, qsizetype position) {
    const qsizetype n = bytes.size();
    const char* data = bytes.data();
    qsizetype q = jpegSegmentEnd(bytes, position);
    while (q + 1 < n) {
        if (at(bytes, q) != kMarkerStart) {
            // Entropy-coded data: jump to the next 0xFF.
            const void* next = std::memchr(data + q, kMarkerStart, static_cast<size_t>(n - q - 1));
            // The last byte is not searched, as an 0xFF there would have no code behind it; with
            // no hit, q = n - 1 ends the loop.
            q = next ? static_cast<const char*>(next) - data : n - 1;
            continue;
        }
        const quint8 code = at(bytes, q + 1);
        // FF 00 is a data byte 0xFF with its stuffing, and restart markers have no length field,
        // so both are stepped over.
        if (code == 0x00 || isRestartMarker(code)) {
            q += 2;
        } else if (code == kEndOfImage) {
            return q + 2;
        } else if (code == kMarkerStart) {
            // Moves one byte only: the second 0xFF may itself begin the marker.
            q += 1;
        } else {
            // Tables and headers between the scans of a progressive JPEG.
            if (q + 3 >= n) {
                broken("JPEG ends inside a segment header");
            }
            const int length = uint16At(bytes, q + 2);
            if (length < kMinSegmentLength || q + 2 + length > n) {
                broken("bad JPEG segment length");
            }
            // A further start-of-scan header is hopped over here too, and the search goes on in
            // its data.
            q += 2 + length;
        }
    }
    broken("JPEG has no end marker");
}

QByteArray stripJpegMetadata(QByteArrayView bytes) {
    checkJpegSignature(bytes);
    const qsizetype n = bytes.size();
    QByteArray out;
    out.reserve(n);
    out.append(bytes.first(2));
    qsizetype p = 2;
    while (p + 1 < n) {
        const JpegMarker marker = readJpegMarker(bytes, p);
        const qsizetype m = marker.position;
        if (marker.code == kStartOfScan) {
            // Starting at m leaves out fill bytes, and ending behind FF D9 leaves out whatever was
            // appended to the image.
            out.append(bytes.sliced(m, jpegScanEnd(bytes, m) - m));
            return out;
        }
        p = m + segmentLength(bytes, m) + 2;
        // Must come before the copy below, since sliced needs a range inside the bytes.
        if (p > n) {
            broken("bad JPEG segment length");
        }
        if (marker.code != kApp1 && marker.code != kApp13 && marker.code != kComment) {
            out.append(bytes.sliced(m, p - m));
        }
    }
    broken("JPEG has no image data");
}

std::optional<JpegFrameSize> jpegFrameSize(QByteArrayView bytes) {
    checkJpegSignature(bytes);
    const qsizetype n = bytes.size();
    qsizetype p = 2;
    while (p + 1 < n) {
        const JpegMarker marker = readJpegMarker(bytes, p);
        const qsizetype m = marker.position;
        if (marker.code == kStartOfScan) {
            return std::nullopt;
        }
        const int length = segmentLength(bytes, m);
        if (m + length + 2 > n) {
            broken("bad JPEG segment length");
        }
        p = m + length + 2;
        if (isFrameHeader(marker.code)) {
            // With length 7 the segment spans m to m + 8, exactly the last byte of the width read
            // below.
            if (length < kMinFrameHeaderLength) {
                broken("JPEG frame header too short");
            }
            // Height comes before width: FF C0 00 11 08 01 E0 02 80 gives height 480 and width
            // 640.
            return JpegFrameSize{uint16At(bytes, m + 5), uint16At(bytes, m + 7)};
        }
    }
    return std::nullopt;
}

} // namespace ravolin
