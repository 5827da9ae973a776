/*
 * Builds JPEG and MP4 bytes in memory for the media tests, with small file helpers beside them.
 * JPEGs come from Qt's encoder and are then extended with hand-made segments, while MP4 files are
 * put together from the inside out, each box wrapping the finished bytes of its children so that
 * its size is known when its header is written. Nothing is shared between calls.
 */
#include "media_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>
#include <sys/stat.h>

namespace ravolin::test {

QByteArray encodedJpeg(QSize size, int quality, bool progressive) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Dividing by the full width keeps red under 255: at width 64, x = 63 gives 255 * 63 /
            // 64 = 251.
            line[x] = qRgb(255 * x / std::max(1, size.width()), 255 * y / std::max(1, size.height()), (x ^ y) & 0xFF);
        }
    }
    if (size.width() > 8 && size.height() > 8) {
        QPainter painter(&image);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRect(QPoint(0, 0), size / 2));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

QByteArray jpegSegment(quint8 code, const QByteArray& payload) {
    QByteArray segment;
    segment.append(char(0xFF)).append(char(code));
    // The length counts its own two bytes but not the marker: 54 payload bytes give 56, stored as
    // 00 38. A payload must stay within 65533 bytes to fit the 16 bits.
    const quint16 length = quint16(payload.size() + 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return segment + payload;
}

QByteArray withSegmentsAfterStart(const QByteArray& jpeg, const QList<QByteArray>& segments) {
    QByteArray out = jpeg.left(2);
    for (const QByteArray& segment : segments) {
        out += segment;
    }
    return out + jpeg.mid(2);
}

QByteArray exifSegment(int orientation) {
    // "Exif\0\0", then a big-endian TIFF header and one IFD with two entries.
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008");
    tiff += QByteArray::fromHex("0002");
    // Orientation: tag 0x0112, SHORT, count 1, value.
    tiff += QByteArray::fromHex("011200030000000100") + char(orientation) + QByteArray::fromHex("0000");
    // Model: tag 0x0110, ASCII, count 8, offset 38 (after this IFD).
    tiff += QByteArray::fromHex("0110000200000008" "00000026");
    // No further IFD follows. Header 8, entry count 2, two entries of 12 and these 4 bytes make 38
    // = 0x26, the offset given for the model text.
    tiff += QByteArray::fromHex("00000000");
    tiff += QByteArray("Phone X\0", 8);
    return jpegSegment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

QList<QPair<quint8, QByteArray>> jpegSegmentsOf(const QByteArray& jpeg) {
    QList<QPair<quint8, QByteArray>> segments;
    qsizetype p = 2;
    // Four header bytes must be left. Fill bytes are not skipped: a second FF would be taken as
    // the code.
    while (p + 3 < jpeg.size() && quint8(jpeg[p]) == 0xFF) {
        const quint8 code = quint8(jpeg[p + 1]);
        const qsizetype length = (quint8(jpeg[p + 2]) << 8) | quint8(jpeg[p + 3]);
        segments.append({code, jpeg.mid(p, length + 2)});
        // Entropy-coded data follows the scan header without a length, so the walk cannot step
        // over it.
        if (code == 0xDA) {
            break;
        }
        p += length + 2;
    }
    return segments;
}

QByteArray mp4Box(const char* type, const QByteArray& payload, bool large) {
    QByteArray box;
    if (large) {
        box.resize(16);
        // Size 1 says that the real size follows the type as 64 bits; it then counts a 16-byte
        // header instead of 8.
        qToBigEndian<quint32>(1, box.data());
        std::memcpy(box.data() + 4, type, 4);
        qToBigEndian<quint64>(quint64(payload.size() + 16), box.data() + 8);
    } else {
        box.resize(8);
        qToBigEndian<quint32>(quint32(payload.size() + 8), box.data());
        std::memcpy(box.data() + 4, type, 4);
    }
    return box + payload;
}

QByteArray mp4UuidBox(const QByteArray& userType, const QByteArray& payload) {
    return mp4Box("uuid", userType + payload);
}

QByteArray mp4MovieHeader(quint32 durationMs) {
    QByteArray payload(100, '\0');
    // In a version 0 header the timescale lies at offset 12 and the duration at 16, after version
    // and flags and two 32-bit times.
    qToBigEndian<quint32>(1000, payload.data() + 12);
    qToBigEndian<quint32>(durationMs, payload.data() + 16);
    return mp4Box("mvhd", payload);
}

QByteArray sampleMp4() {
    const QByteArray ftyp = mp4Box("ftyp", QByteArray("isom\0\0\2\0isomiso2mp41", 20));
    const QByteArray location = mp4Box("\xA9xyz", QByteArray("+47.3769+008.5417/"));
    const QByteArray udta = mp4Box("udta", location);
    // The four zero bytes are version and flags, so the child box starts 4 bytes into this
    // payload.
    const QByteArray meta = mp4Box("meta", QByteArray(4, '\0') + mp4Box("hdlr", QByteArray(24, 'h')));
    const QByteArray mdiaUdta = mp4Box("mdia", mp4Box("mdhd", QByteArray(24, 'm')) + mp4Box("udta", QByteArray("kept")));
    const QByteArray trak1 = mp4Box("trak", mp4Box("tkhd", QByteArray(84, 't')) + meta + mdiaUdta);
    const QByteArray trak2 = mp4Box("trak", mp4Box("tkhd", QByteArray(84, 'T')) + mp4Box("mdia", QByteArray(16, 'M')));
    const QByteArray moov = mp4Box("moov", mp4MovieHeader(4321) + udta + trak1 + trak2);
    const QByteArray mdat = mp4Box("mdat", QByteArray(256, '\x5A'));
    return ftyp + moov + mdat;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing file and an empty one both give an empty array.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace ravolin::test

namespace ravolin::test {

int unixMode(const QString& path) {
    struct stat status {};
    // lstat reports a symbolic link itself, not its target; 07777 drops the file type bits.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace ravolin::test
