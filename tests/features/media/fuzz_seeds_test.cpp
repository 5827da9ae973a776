/*
 * Generates starting inputs for three fuzz targets, covering JPEG segments, MP4 boxes and file
 * names, and otherwise skips itself. Ordinary samples stand beside ones bent in a single respect,
 * such as a lost end marker or a misplaced box, so that a fuzzer starts close to the parsers' edge
 * cases.
 */
#include "features/media/mp4_boxes.h"
#include "media_fixtures.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

// Writes the seed corpora of the media fuzz targets (fuzz/corpus/<target>/) from the
// fixtures these tests use: RAVOLIN_FUZZ_SEEDS=<folder> media_tests --gtest_filter=FuzzSeeds.*
TEST(FuzzSeeds, WriteCorpus) {
    const QString root = qEnvironmentVariable("RAVOLIN_FUZZ_SEEDS");
    // An unset variable reads as empty too, so a normal test run writes nothing.
    if (root.isEmpty()) {
        GTEST_SKIP() << "RAVOLIN_FUZZ_SEEDS names no folder";
    }
    // A failed ASSERT_TRUE returns from this lambda only: the test is marked as failed, but the
    // remaining seeds are still written.
    const auto seed = [&root](const char* target, const char* name, const QByteArray& bytes) {
        ASSERT_TRUE(writeFile(QDir(root).filePath(QLatin1String(target) + u'/' + QLatin1String(name)), bytes));
    };

    const QByteArray plain = encodedJpeg(QSize(16, 12), 50);
    seed("jpeg_fuzzer", "plain.jpg", plain);
    seed("jpeg_fuzzer", "progressive.jpg", encodedJpeg(QSize(16, 12), 50, true));
    seed("jpeg_fuzzer", "metadata.jpg",
         withSegmentsAfterStart(plain, {exifSegment(6), jpegSegment(0xE2, "ICC_PROFILE\0\1\1"), jpegSegment(0xED, "Photoshop 3.0"),
                                        jpegSegment(0xFE, "comment")}) +
             "trailing");
    // JPEG allows extra 0xFF bytes before a marker; these four go between the two-byte start
    // marker and the next segment.
    seed("jpeg_fuzzer", "fill-bytes.jpg", plain.left(2) + QByteArray(4, char(0xFF)) + plain.mid(2));
    seed("jpeg_fuzzer", "scan-first.jpg", QByteArray("\xFF\xD8", 2) + jpegSegment(0xDA, QByteArray(4, '\0')) + "\x12\xFF\xD9");
    // Four payload bytes end inside the width: one is the precision, two are the height, and only
    // one is left.
    seed("jpeg_fuzzer", "short-frame.jpg", QByteArray("\xFF\xD8", 2) + jpegSegment(0xC0, QByteArray(4, '\x08')));
    seed("jpeg_fuzzer", "no-end.jpg", plain.left(plain.size() - 2));

    const QByteArray ftyp = mp4Box("ftyp", "isom");
    const QByteArray moov = mp4Box("moov", mp4MovieHeader(1000));
    QByteArray openEnded = mp4Box("mdat", QByteArray(16, 'd'));
    // Box sizes are big-endian, so byte 3 holds the whole size, 8 + 16 = 24. Zero means that the
    // box runs to the end of the file, which is why this box comes last in its seed.
    openEnded[3] = 0;
    seed("mp4_fuzzer", "sample.mp4", sampleMp4());
    seed("mp4_fuzzer", "xmp.mp4",
         ftyp + mp4UuidBox(xmpUuid(), "<x:xmpmeta/>") + mp4UuidBox(QByteArray(16, 'u'), "other") + moov);
    seed("mp4_fuzzer", "large-and-open.mp4", ftyp + mp4Box("moov", mp4Box("udta", "loc", true) + mp4MovieHeader(5)) + openEnded);
    seed("mp4_fuzzer", "padding.mp4", ftyp + moov + QByteArray(4, '\0'));
    seed("mp4_fuzzer", "out-of-place.mp4", ftyp + moov + mp4Box("trak", mp4Box("udta", "x")));
    seed("mp4_fuzzer", "no-moov.mp4", ftyp + mp4Box("mdat", "data"));

    // The first byte holds the flags: bit 0 keeps leading dots, bits 1-2 choose the kind.
    const QList<std::pair<const char*, QString>> names{
        {"report", u"\x06report.PDF"_s},
        {"double-extension", u"\x06photo.jpg.exe"_s},
        {"script-blank", u"\x06script.JS "_s},
        {"hidden", u"\x01..hidden"_s},
        {"separators", u"\x06a:b/c\\d/../x"_s},
        {"bidi", u"\x06invoice\u202Efdp.exe"_s},
        {"zero-width", u"\x07.\u200Bexe"_s},
        {"long", u"\x06"_s + QString(296, u'x') + u".pdf"_s},
        {"cyrillic", u"\x06"_s + QString(150, QChar(0x0444)) + u".txt"_s},
        {"emoji", u"\x02"_s + u"\U0001F600"_s.repeated(120) + u".png"_s},
    };
    for (const auto& [name, text] : names) {
        // A flag value below 0x80 stays a single byte in UTF-8. 6 is binary 110: leading dots are
        // not kept and the kind is 3; 7 is the same kind with the dots kept.
        seed("file_name_fuzzer", name, text.toUtf8());
    }
}
