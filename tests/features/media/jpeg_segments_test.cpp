/*
 * Checks how metadata is stripped from a JPEG and how its frame size is read, on small images
 * encoded in memory. Inputs are built by putting hand-made segments behind the start marker or by
 * cutting bytes off, and results are compared with bytes or sizes known beforehand. A broken
 * structure surfaces as FormatError from the segment functions, but as ImageUnreadable from
 * JpegImage, which strips and measures in one step.
 */
#include "core/util/error.h"
#include "features/media/jpeg_image.h"
#include "features/media/jpeg_segments.h"
#include "features/media/photo_unreadable.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// Only FormatError is caught, so an exception of another type leaves the helper and fails the
// test. A read that succeeds gives "no error", which matches none of the expected messages.
QString formatErrorOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const FormatError& error) {
        return error.message();
    }
    return QStringLiteral("no error");
}

QList<quint8> codesOf(const QByteArray& jpeg) {
    QList<quint8> codes;
    for (const auto& [code, bytes] : jpegSegmentsOf(jpeg)) {
        codes.append(code);
    }
    return codes;
}

// The explicit length of 14 covers the 11 characters, the NUL and two bytes of 1; without it the
// array would end at the NUL.
const QByteArray kIccProfile = QByteArray("ICC_PROFILE\0\1\1", 14) + QByteArray(40, 'p');

} // namespace

TEST(JpegSegmentsTest, StripDropsMetadataAndKeepsEverythingElseByteForByte) {
    const QByteArray plain = encodedJpeg(QSize(64, 48));
    const QByteArray tagged = withSegmentsAfterStart(
        plain, {exifSegment(6), jpegSegment(0xE2, kIccProfile), jpegSegment(0xED, QByteArray("Photoshop 3.0\0", 14)),
                jpegSegment(0xFE, "taken at home"), jpegSegment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>")});
    // Fill bytes before a marker, and bytes after the end of the image.
    QByteArray filled = tagged;
    // With the FF of the first marker this makes four FF bytes in a row ahead of its code E1.
    filled.insert(2, QByteArray(3, char(0xFF)));
    filled += QByteArray("trailing data after the image");

    const QByteArray stripped = stripJpegMetadata(filled);

    const QByteArray expected = withSegmentsAfterStart(plain, {jpegSegment(0xE2, kIccProfile)});
    EXPECT_EQ(stripped, expected);
    // The inserted E2 stands ahead of the encoder's own E0, so this checks the order too.
    EXPECT_EQ(codesOf(stripped).first(2), (QList<quint8>{0xE2, 0xE0}));
    EXPECT_FALSE(stripped.contains("Phone X"));
    EXPECT_FALSE(stripped.contains("taken at home"));
    EXPECT_TRUE(stripped.endsWith("\xFF\xD9"));
    // Stripping what is stripped changes nothing.
    EXPECT_EQ(stripJpegMetadata(stripped), stripped);
    EXPECT_EQ(stripJpegMetadata(plain), plain);
    // The image still decodes to the same pixels.
    EXPECT_EQ(QImage::fromData(stripped).convertToFormat(QImage::Format_RGB32),
              QImage::fromData(plain).convertToFormat(QImage::Format_RGB32));
}

TEST(JpegSegmentsTest, ProgressiveJpegsKeepEveryScanAndTheTablesBetweenThem) {
    const QByteArray progressive = encodedJpeg(QSize(80, 60), 90, true);
    // More than one scan: the reader must walk from the first scan to the end marker.
    ASSERT_GT(progressive.count("\xFF\xDA"), 1);
    const QByteArray tagged = withSegmentsAfterStart(progressive, {jpegSegment(0xFE, "comment")});
    EXPECT_EQ(stripJpegMetadata(tagged), progressive);
    // JpegFrameSize holds the height first, so 80 wide by 60 high reads {60, 80}.
    EXPECT_EQ(jpegFrameSize(progressive), (JpegFrameSize{60, 80}));
}

TEST(JpegSegmentsTest, BrokenStructuresFailWithTheirFormatErrors) {
    const QByteArray jpeg = encodedJpeg(QSize(16, 16));
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    // A segment length counts its own two bytes, so 1 is too small, and 0x20 = 32 overruns the 4
    // bytes left from the length field on. The last case removes the end marker and puts FF C4 and
    // half a length in its place. Arrays with NUL bytes need their explicit sizes.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"three bytes", QByteArray("\xFF\xD8\xFF", 3), "not a JPEG"},
        {"another format", QByteArray("\x89PNG\r\n\x1a\n"), "not a JPEG"},
        {"a segment without its marker", QByteArray("\xFF\xD8\x00\x10", 4) + QByteArray(16, '\0'), "JPEG segment does not start with 0xFF"},
        {"only fill bytes", QByteArray("\xFF\xD8\xFF\xFF\xFF\xFF", 6), "JPEG ends inside a marker"},
        {"a cut length field", QByteArray("\xFF\xD8\xFF\xE0\x00", 5), "JPEG ends inside a segment header"},
        {"a length of 1", QByteArray("\xFF\xD8\xFF\xE0\x00\x01\x00\x00", 8), "bad JPEG segment length"},
        {"a length beyond the end", QByteArray("\xFF\xD8\xFF\xE0\x00\x20\x00\x00", 8), "bad JPEG segment length"},
        {"no scan", jpeg.left(scan), "JPEG has no image data"},
        {"no end marker", jpeg.left(jpeg.size() - 2), "JPEG has no end marker"},
        {"a table cut inside a scan", jpeg.left(scan) + jpeg.mid(scan, jpeg.size() - scan - 2) + QByteArray("\xFF\xC4\x00", 3),
         "JPEG ends inside a segment header"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatErrorOf([&] { stripJpegMetadata(c.bytes); }), QString::fromLatin1(c.message)) << c.name;
    }
}

TEST(JpegSegmentsTest, FrameSizeComesFromTheFirstFrameHeaderBeforeTheScan) {
    EXPECT_EQ(jpegFrameSize(encodedJpeg(QSize(123, 45))), (JpegFrameSize{45, 123}));
    // Define-table segments (C4, C8, CC) are not frame headers.
    const QByteArray table = jpegSegment(0xC4, QByteArray(10, '\x01'));
    // Read as a frame header, the table's 01 bytes would give 0x0101 = 257 for both sides instead
    // of 9 and 7.
    EXPECT_EQ(jpegFrameSize(withSegmentsAfterStart(encodedJpeg(QSize(7, 9)), {table})), (JpegFrameSize{9, 7}));
    // Four payload bytes hold the precision, the height and only half of the width.
    const QByteArray shortHeader = QByteArray("\xFF\xD8", 2) + jpegSegment(0xC0, QByteArray(4, '\x08'));
    EXPECT_EQ(formatErrorOf([&] { jpegFrameSize(shortHeader); }), QStringLiteral("JPEG frame header too short"));
    // A scan before any frame header: there is no frame size, and no image.
    const QByteArray scanFirst = QByteArray("\xFF\xD8", 2) + jpegSegment(0xDA, QByteArray(4, '\0')) + QByteArray("\x12\xFF\xD9", 3);
    // The search ends at the scan and answers nullopt without throwing; fromBytes turns the same
    // input into ImageUnreadable.
    EXPECT_EQ(jpegFrameSize(scanFirst), std::nullopt);
    EXPECT_THROW(JpegImage::fromBytes(scanFirst), ImageUnreadable);
}

TEST(JpegSegmentsTest, JpegImagesAreStrippedAndMeasured) {
    const QByteArray plain = encodedJpeg(QSize(30, 20));
    const JpegImage image = JpegImage::fromBytes(withSegmentsAfterStart(plain, {exifSegment(1)}));
    EXPECT_EQ(image.bytes(), plain);
    EXPECT_EQ(image.width(), 30);
    EXPECT_EQ(image.height(), 20);
    EXPECT_THROW(JpegImage::fromBytes(QByteArray("\xFF\xD8\xFF", 3)), ImageUnreadable);
}
