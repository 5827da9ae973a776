/*
 * Finds how long an MP4 file lasts by descending through its boxes, moov at the top level and mvhd
 * inside it, and dividing the header's duration by its time scale. The path overload opens the
 * file and passes it to the device overload, which wraps durationOf and turns its two expected
 * exceptions into an empty result.
 */
#include "features/media/voice/mp4_duration.h"

#include "features/media/mp4_boxes.h"

#include <QFile>
#include <QtEndian>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The movie header's fields after its version byte: three flag bytes, then the creation
// and modification times (32 or 64 bits each), the time scale and the duration.
constexpr qint64 kTimeScaleOffsetV0 = 12;
// Both offsets count from the version byte: 1 + 3 + 4 + 4 = 12 with 32-bit times, 1 + 3 + 8 + 8 =
// 20 with 64-bit ones.
constexpr qint64 kTimeScaleOffsetV1 = 20;
// Lengths of 2^32 s and more are not lengths a file of ours can have.
constexpr quint64 kLongestSeconds = quint64(1) << 32;

std::optional<Mp4Box> firstOfType(const QList<Mp4Box>& boxes, QLatin1StringView type) {
    for (const Mp4Box& box : boxes) {
        if (box.type == type) {
            return box;
        }
    }
    return std::nullopt;
}

std::optional<std::chrono::microseconds> durationOf(QIODevice& file) {
    const auto movie = firstOfType(readMp4Boxes(file, 0, file.size()), "moov"_L1);
    if (!movie) {
        return std::nullopt;
    }
    const auto header = firstOfType(readMp4Boxes(file, movie->payloadStart(), movie->end), "mvhd"_L1);
    if (!header) {
        return std::nullopt;
    }
    const qint64 p = header->payloadStart();
    const bool wide = quint8(readMp4Bytes(file, p, 1).at(0)) == 1;
    const qint64 timeScaleAt = p + (wide ? kTimeScaleOffsetV1 : kTimeScaleOffsetV0);
    const int durationSize = wide ? 8 : 4;
    // A header cut short gives none here, before the read could run on into the bytes of the next
    // box.
    if (header->end < timeScaleAt + 4 + durationSize) {
        return std::nullopt;
    }
    const QByteArray fields = readMp4Bytes(file, timeScaleAt, 4 + durationSize);
    const quint64 timeScale = qFromBigEndian<quint32>(fields.constData());
    const quint64 duration = wide ? qFromBigEndian<quint64>(fields.constData() + 4)
                                  : qFromBigEndian<quint32>(fields.constData() + 4);
    const quint64 unknown = wide ? ~quint64(0) : quint64(0xFFFFFFFFu);
    if (timeScale == 0 || duration == 0 || duration == unknown) {
        return std::nullopt;
    }
    const quint64 seconds = duration / timeScale;
    if (seconds >= kLongestSeconds) {
        return std::nullopt;
    }
    // Splitting off the whole seconds first keeps the product from overflowing, as the remainder
    // is below 2^32. With a time scale of 1000, a duration of 2500 gives 2 s and 500 * 1'000'000 /
    // 1000 = 500'000 microseconds.
    const quint64 micros = (duration % timeScale) * 1'000'000 / timeScale;
    return std::chrono::seconds(seconds) + std::chrono::microseconds(micros);
}

} // namespace

std::optional<std::chrono::microseconds> readMp4Duration(QIODevice& file) {
    try {
        return durationOf(file);
    } catch (const Mp4Unreadable&) {
        return std::nullopt;
    } catch (const FileSystemError&) {
        return std::nullopt;
    }
}

std::optional<std::chrono::microseconds> readMp4Duration(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return readMp4Duration(file);
}

} // namespace ravolin
