#pragma once

#include "core/ui/image_source.h"
#include "core/util/error.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace ravolin::test {

// Real JPEG and MP4 files made in memory, small enough to read in a test.

// A JPEG of size with a gradient and a few shapes, encoded by the image codec.
QByteArray encodedJpeg(QSize size, int quality = 90, bool progressive = false);

// A segment: FF, code, big-endian length (payload + 2), payload.
QByteArray jpegSegment(quint8 code, const QByteArray& payload);

// jpeg with segments inserted right after its FF D8.
QByteArray withSegmentsAfterStart(const QByteArray& jpeg, const QList<QByteArray>& segments);

// An APP1 EXIF segment holding only an orientation (1..8) and a camera model text.
QByteArray exifSegment(int orientation);

// The segments of a JPEG from its start through its first start of scan, as
// (marker code, bytes) pairs; the scan data is not split up.
QList<QPair<quint8, QByteArray>> jpegSegmentsOf(const QByteArray& jpeg);

// An MP4 box with a 32-bit size; large: with size 1 and a 64-bit size.
QByteArray mp4Box(const char* type, const QByteArray& payload, bool large = false);
// A uuid box with the given 16-byte user type.
QByteArray mp4UuidBox(const QByteArray& userType, const QByteArray& payload);
// A movie header (version 0) of the given duration in a timescale of 1000.
QByteArray mp4MovieHeader(quint32 durationMs);
// A small video file: ftyp, a movie box with user data and two tracks (one with a
// metadata box, one with user data inside its media box), and media data.
QByteArray sampleMp4();

// Writes bytes to a new file at path; false on any failure.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// The permission bits of path (0600, 0700, ...); -1 when it is not there.
int unixMode(const QString& path);

// Pictures by link: a link that is not known fails like an expired one. Records what
// was asked for under which cache key.
class ScriptedImages final : public CachedImageLoader {
public:
    QCoro::Task<QByteArray> fetch(const QUrl& url, const QString& cacheKey) override {
        asked << url.toString() + QStringLiteral(" as ") + cacheKey;
        if (!working.contains(url.toString())) {
            throw FileSystemError(QStringLiteral("link expired"));
        }
        co_return encodedJpeg({320, 240});
    }
    QSet<QString> working;
    QStringList asked;
};

} // namespace ravolin::test
