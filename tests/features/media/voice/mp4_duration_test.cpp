/*
 * Builds small MP4 files in memory and checks the playing time that readMp4Duration takes from the
 * movie header, which is the duration divided by the time scale. Anything that gives no usable
 * time, from a zero scale to a broken box or a missing file, must yield an empty optional and not
 * an exception. Most cases go through a buffer, and the last test covers the overload that takes a
 * path.
 */
#include "features/media/voice/mp4_duration.h"
#include "features/media/media_fixtures.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono;

namespace {

QByteArray bigEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bigEndian64(quint64 value) {
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A movie header of version 0 (32-bit times) or 1 (64-bit), cut after its duration.
QByteArray movieHeader(int version, quint32 timeScale, quint64 duration) {
    // The payload is a version byte, three flag bytes, two times, the time scale and the duration.
    // That makes 20 bytes in version 0 (4 + 8 + 4 + 4) and 32 in version 1 (4 + 16 + 4 + 8).
    QByteArray payload(1, char(version));
    payload += QByteArray(3, '\0');
    payload += QByteArray(version == 1 ? 16 : 8, '\0');
    payload += bigEndian32(timeScale);
    payload += version == 1 ? bigEndian64(duration) : bigEndian32(quint32(duration));
    return mp4Box("mvhd", payload);
}

QByteArray movie(const QByteArray& header) {
    // The moov comes after the media data, and the header after a trak, so the reader has to step
    // over other boxes at both levels.
    return mp4Box("ftyp", QByteArrayLiteral("M4A \0\0\0\0")) + mp4Box("mdat", QByteArray(40, 'x')) +
           mp4Box("moov", mp4Box("trak", {}) + header);
}

std::optional<microseconds> durationOf(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readMp4Duration(buffer);
}

} // namespace

TEST(Mp4Duration, IsReadFromTheMovieHeader) {
    // 72001 / 48000 s is 1,500,020.8 microseconds and is cut to 1,500,020, not rounded. A duration
    // with all bits set means unknown. 2^32 s is refused, while 2^33 - 1 at a scale of 2 is half a
    // second below it and passes. The cut headers end before their version's duration does: 16
    // bytes of 20, and 20 of 32. In the broken file the last box claims 64 bytes but has 8, which
    // discards the valid header before it.
    const struct {
        const char* what;
        QByteArray file;
        std::optional<microseconds> expected;
    } cases[] = {
        {"one second", movie(mp4MovieHeader(1000)), seconds(1)},
        {"a fraction", movie(movieHeader(0, 48000, 72001)), microseconds(1'500'020)},
        {"64-bit times", movie(movieHeader(1, 16000, 32000)), seconds(2)},
        {"no time scale", movie(movieHeader(0, 0, 1000)), std::nullopt},
        {"no duration", movie(movieHeader(0, 1000, 0)), std::nullopt},
        {"unknown 32-bit duration", movie(movieHeader(0, 1000, 0xFFFFFFFFu)), std::nullopt},
        {"unknown 64-bit duration", movie(movieHeader(1, 1000, ~quint64(0))), std::nullopt},
        {"2^32 s and more", movie(movieHeader(1, 1, quint64(1) << 32)), std::nullopt},
        {"just under 2^32 s", movie(movieHeader(1, 2, (quint64(1) << 33) - 1)),
         seconds((quint64(1) << 32) - 1) + microseconds(500'000)},
        {"header cut before its duration", movie(mp4Box("mvhd", QByteArray(16, '\0'))), std::nullopt},
        {"version 1 header of version 0 size", movie(mp4Box("mvhd", QByteArray(1, '\1') + QByteArray(19, '\0'))),
         std::nullopt},
        {"no movie box", mp4Box("ftyp", QByteArray(8, '\0')) + mp4Box("mdat", {}), std::nullopt},
        {"no movie header", mp4Box("moov", mp4Box("trak", {})), std::nullopt},
        {"broken structure", movie(mp4MovieHeader(1000)) + QByteArray("\0\0\0\x40junk", 8), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(durationOf(item.file), item.expected) << item.what;
    }
}

TEST(Mp4Duration, MissingFilesHaveNone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("voice.m4a"));
    // The file has not been written yet, so this checks that a missing path gives no duration
    // rather than an exception.
    EXPECT_EQ(readMp4Duration(path), std::nullopt);
    ASSERT_TRUE(writeFile(path, movie(mp4MovieHeader(2500))));
    EXPECT_EQ(readMp4Duration(path), milliseconds(2500));
}
