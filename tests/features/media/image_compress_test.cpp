/*
 * Checks that photos are shrunk, turned upright and freed of metadata before they are used. The
 * fixture writes generated JPEGs into a temporary folder and runs the service's task to its end,
 * so the tests read as plain synchronous code. The later tests skip the service and pass bytes
 * straight to reencodeJpeg and cropAvatarSquare, where input that does not decode gives nullopt
 * instead of the ImageUnreadable that the service throws.
 */
#include "core/async/run_task.h"
#include "features/media/image_compress_service.h"
#include "features/media/image_reencode.h"
#include "features/media/jpeg_segments.h"
#include "features/media/photo_unreadable.h"
#include "media_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

class ImageCompressTest : public ::testing::Test {
protected:
    // The file is named after its size, so a second photo of the same size in one test overwrites
    // the first. EXPECT_TRUE is used because ASSERT_TRUE cannot appear in a function that returns
    // a value.
    QString photo(QSize size, const QList<QByteArray>& segments = {}) {
        const QString path = dir.filePath(QStringLiteral("photo-%1x%2.jpg").arg(size.width()).arg(size.height()));
        EXPECT_TRUE(writeFile(path, withSegmentsAfterStart(encodedJpeg(size), segments)));
        return path;
    }
    CompressedPhoto compress(const QString& path) { return runTask(service.compressWithThumbnail(path), std::chrono::seconds(60)); }

    static QSize sizeOf(const JpegImage& image) { return QSize(image.width(), image.height()); }
    static QSize decodedSize(const QByteArray& bytes) { return QImage::fromData(bytes).size(); }
    // The JPEG quality the encoder used, read back from its first quantisation table.
    static int firstQuantiser(const QByteArray& jpeg) {
        for (const auto& [code, bytes] : jpegSegmentsOf(jpeg)) {
            if (code == 0xDB) {
                // Two marker bytes, two length bytes and the table's id come before the first
                // value, which puts it at index 5.
                return quint8(bytes[5]);
            }
        }
        return -1;
    }

    QTemporaryDir dir;
    ImageCompressService service{std::make_shared<DesktopImageCompressor>()};
};

} // namespace

TEST_F(ImageCompressTest, ATwelveMegapixelPhotoBecomesAMainImageAndAThumbnail) {
    const CompressedPhoto result = compress(photo(QSize(4000, 3000), {exifSegment(1), jpegSegment(0xFE, "my comment")}));
    // The longer side is brought to 2048 and the other follows: 3000 * 2048 / 4000 = 1536. The
    // thumbnail does the same with 400.
    EXPECT_EQ(sizeOf(result.main), QSize(2048, 1536));
    EXPECT_EQ(sizeOf(result.thumbnail), QSize(400, 300));
    EXPECT_EQ(decodedSize(result.main.bytes()), QSize(2048, 1536));
    EXPECT_EQ(decodedSize(result.thumbnail.bytes()), QSize(400, 300));
    // Quality 80 for the main image, 70 for the thumbnail: their tables differ.
    EXPECT_EQ(firstQuantiser(result.main.bytes()), firstQuantiser(encodeJpegWithoutExif(QImage(8, 8, QImage::Format_RGB32), 80)));
    // The tables depend on the quality and not on the picture, so a tiny image encoded at the same
    // quality serves as the reference.
    EXPECT_EQ(firstQuantiser(result.thumbnail.bytes()), firstQuantiser(encodeJpegWithoutExif(QImage(8, 8, QImage::Format_RGB32), 70)));
    for (const QByteArray& bytes : {result.main.bytes(), result.thumbnail.bytes()}) {
        EXPECT_FALSE(bytes.contains("Exif"));
        EXPECT_FALSE(bytes.contains("my comment"));
        // Stripping must find nothing to remove, which also covers metadata that the two text
        // searches above would miss.
        EXPECT_EQ(stripJpegMetadata(bytes), bytes);
    }
}

TEST_F(ImageCompressTest, SmallPhotosAreNeverEnlarged) {
    const CompressedPhoto medium = compress(photo(QSize(1000, 800)));
    EXPECT_EQ(sizeOf(medium.main), QSize(1000, 800));
    EXPECT_EQ(sizeOf(medium.thumbnail), QSize(400, 320));

    const CompressedPhoto small = compress(photo(QSize(300, 200)));
    EXPECT_EQ(sizeOf(small.main), QSize(300, 200));
    // Both sides are already within 400, so the main image itself serves as the thumbnail, byte
    // for byte.
    EXPECT_EQ(small.thumbnail.bytes(), small.main.bytes());

    const CompressedPhoto portrait = compress(photo(QSize(1536, 2048)));
    EXPECT_EQ(sizeOf(portrait.thumbnail), QSize(300, 400));
}

// A side cannot shrink below one pixel. Bringing 2048 x 3 down to a width of 400 would need a
// height of 0.6, so the scaling stops at a height of 1 and a width of 2048 / 3, about 683.
TEST_F(ImageCompressTest, PhotosThatCannotFitTheirBoundsOrDoNotDecodeAreUnreadable) {
    // 3000 x 4: main 2048 x 3, then a thumbnail of 683 x 1, still too long.
    EXPECT_THROW(compress(photo(QSize(3000, 4))), ImageUnreadable);
    const QString notAPhoto = dir.filePath(QStringLiteral("notes.jpg"));
    ASSERT_TRUE(writeFile(notAPhoto, "just some text"));
    EXPECT_THROW(compress(notAPhoto), ImageUnreadable);
}

TEST_F(ImageCompressTest, TheExifOrientationTurnsThePixelsUpright) {
    // Orientation 6: stored 40 x 20, shown turned a quarter clockwise, 20 x 40.
    const QByteArray turned = withSegmentsAfterStart(encodedJpeg(QSize(40, 20)), {exifSegment(6)});
    // The upright picture is already smaller than 100 x 100, so it is turned but not enlarged.
    const std::optional<QByteArray> upright = reencodeJpeg(turned, {100, 100}, 90);
    ASSERT_TRUE(upright);
    EXPECT_EQ(decodedSize(*upright), QSize(20, 40));
    EXPECT_FALSE(upright->contains("Exif"));
    // Scaled while turned: the bounds apply to the upright picture.
    const QByteArray bigTurned = withSegmentsAfterStart(encodedJpeg(QSize(800, 400)), {exifSegment(8)});
    // Upright it is 400 x 800. The bounds are a size to cover, not a box to fit into: the shorter
    // side goes to 100 and the longer one to 200.
    EXPECT_EQ(decodedSize(*reencodeJpeg(bigTurned, {100, 100}, 90)), QSize(100, 200));
    EXPECT_EQ(reencodeJpeg("not an image", {10, 10}, 90), std::nullopt);
}

TEST_F(ImageCompressTest, ResizingAveragesThePixelsItFolds) {
    // Alternating black and white columns fold into grey, not into one of the two.
    QImage stripes(200, 100, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x) {
        for (int y = 0; y < stripes.height(); ++y) {
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    // Each target pixel covers four columns, two black and two white, with a mean near 128.
    // Picking single pixels would give about 0 or 255, far outside the tolerance of 20 that leaves
    // room for JPEG loss.
    const std::optional<QByteArray> folded = reencodeJpeg(encodeJpegWithoutExif(stripes, 100), {50, 25}, 100);
    ASSERT_TRUE(folded);
    const QImage small = QImage::fromData(*folded);
    ASSERT_EQ(small.size(), QSize(50, 25));
    EXPECT_NEAR(qGray(small.pixel(25, 12)), 128, 20);
}

TEST_F(ImageCompressTest, AvatarsAreTheUprightCentreSquare) {
    QImage wide(3000, 1200, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // The centre square has the side 1200 and starts at (3000 - 1200) / 2 = 900, so exactly the
    // columns 900 to 2099 are painted blue.
    for (int y = 0; y < 1200; ++y) {
        for (int x = 900; x < 2100; ++x) {
            wide.setPixel(x, y, qRgb(0, 0, 255));
        }
    }
    const std::optional<QByteArray> avatar = cropAvatarSquare(encodeJpegWithoutExif(wide, 95));
    ASSERT_TRUE(avatar);
    const QImage square = QImage::fromData(*avatar);
    EXPECT_EQ(square.size(), QSize(1024, 1024));
    // Only the blue middle is left.
    EXPECT_GT(qBlue(square.pixel(2, 2)), 200);
    // Samples lie near two opposite corners, where a crop that is off-centre would let red in; the
    // loose thresholds allow for JPEG loss.
    EXPECT_LT(qRed(square.pixel(1021, 1021)), 60);

    // Upright this is 90 x 60, so the square takes the shorter side, 60, and is not enlarged to
    // 1024.
    const std::optional<QByteArray> small = cropAvatarSquare(withSegmentsAfterStart(encodedJpeg(QSize(60, 90)), {exifSegment(6)}));
    ASSERT_TRUE(small);
    EXPECT_EQ(decodedSize(*small), QSize(60, 60));
    EXPECT_FALSE(small->contains("Exif"));
    EXPECT_EQ(cropAvatarSquare("nothing"), std::nullopt);
}
