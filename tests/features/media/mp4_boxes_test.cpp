/*
 * Writes MP4 files built box by box into a temporary folder, runs stripMp4Metadata on them and
 * compares the bytes read back with the bytes put in. Blanking keeps a box's size field, turns its
 * type into "free" and zeroes the rest, so offsets taken with readMp4Boxes hold both before and
 * after a run. The call returns how many boxes it blanked. A file it refuses makes it throw
 * Mp4Unreadable, which the fixture turns into text so that a table of broken files can be checked
 * by reason.
 */
#include "features/media/mp4_boxes.h"
#include "media_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

class Mp4BoxesTest : public ::testing::Test {
protected:
    // The counter goes up before each use (video-1.mp4, video-2.mp4), so files made within one
    // test do not overwrite each other. A failed write is noted with EXPECT, because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    QString file(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("video-%1.mp4").arg(++count));
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
    // Only Mp4Unreadable becomes text. Another exception type passes through and fails the test,
    // and a run that throws nothing gives "no error", so a missing refusal shows up as a readable
    // mismatch.
    static QString outcomeOf(const std::function<void()>& run) {
        try {
            run();
        } catch (const Mp4Unreadable& error) {
            return error.toString();
        }
        return QStringLiteral("no error");
    }
    QString stripFailure(const QByteArray& bytes) {
        const QString path = file(bytes);
        return outcomeOf([&] { stripMp4Metadata(path); });
    }

    QTemporaryDir dir;
    int count = 0;
};

// The offsets of every byte that differs between a and b (same length).
QList<qsizetype> changedBytes(const QByteArray& a, const QByteArray& b) {
    QList<qsizetype> changed;
    // The loop is bounded by the length of a alone, so a shorter b would be read past its end.
    // Callers must compare the sizes first.
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            changed.append(i);
        }
    }
    return changed;
}

} // namespace

TEST_F(Mp4BoxesTest, MetadataBoxesAreBlankedInPlaceAndNothingElseChanges) {
    const QByteArray original = sampleMp4();
    const QString path = file(original);

    EXPECT_EQ(stripMp4Metadata(path), 2);

    const QByteArray stripped = readFile(path);
    // An equal size is required before going on, since the byte comparison and the offsets below
    // depend on it.
    ASSERT_EQ(stripped.size(), original.size());
    QFile device(path);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const QList<Mp4Box> top = readMp4Boxes(device, 0, device.size());
    const Mp4Box moov = top[1];
    const QList<Mp4Box> inMoov = readMp4Boxes(device, moov.payloadStart(), moov.end);
    ASSERT_EQ(inMoov.size(), 4);
    // The blanked boxes are looked up by position, because both now have the type "free" and can
    // no longer be told apart by name.
    const Mp4Box udta = inMoov[1];
    const Mp4Box meta = readMp4Boxes(device, inMoov[2].payloadStart(), inMoov[2].end)[1];
    EXPECT_EQ(udta.type, QStringLiteral("free"));
    EXPECT_EQ(meta.type, QStringLiteral("free"));
    // Only the types and contents of the two boxes changed; their contents are zeros.
    for (const qsizetype at : changedBytes(original, stripped)) {
        // A box starts with its 4-byte size, which must stay. The first byte allowed to differ is
        // therefore the type at start + 4.
        const bool inUdta = at >= udta.start + 4 && at < udta.end;
        const bool inMeta = at >= meta.start + 4 && at < meta.end;
        EXPECT_TRUE(inUdta || inMeta) << at;
    }
    // The loop above shows where bytes changed, but not that every old byte is gone. Comparing the
    // whole payload with zeros does.
    EXPECT_EQ(stripped.mid(udta.payloadStart(), udta.end - udta.payloadStart()), QByteArray(udta.end - udta.payloadStart(), '\0'));
    EXPECT_EQ(stripped.mid(meta.payloadStart(), meta.end - meta.payloadStart()), QByteArray(meta.end - meta.payloadStart(), '\0'));
    EXPECT_FALSE(stripped.contains("+47.3769"));
    // A user data box inside a media box is never visited.
    EXPECT_TRUE(stripped.contains("udtakept"));

    // A second run finds nothing left to blank.
    EXPECT_EQ(stripMp4Metadata(path), 0);
    // Equal bytes show that the second run left the file's contents alone, beyond reporting a
    // count of zero.
    EXPECT_EQ(readFile(path), stripped);
}

TEST_F(Mp4BoxesTest, XmpBoxesAreBlankedAndOtherUuidBoxesStay) {
    // A "uuid" box carries a 16-byte identifier right after its type, and that identifier decides
    // whether the box is metadata. This one differs from the XMP identifier, so its box must
    // survive.
    const QByteArray other = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray bytes = mp4Box("ftyp", "isom") + mp4UuidBox(xmpUuid(), "<x:xmpmeta/>") + mp4UuidBox(other, "keep") +
                             mp4Box("moov", mp4MovieHeader(1000));
    const QString path = file(bytes);
    EXPECT_EQ(stripMp4Metadata(path), 1);
    const QByteArray stripped = readFile(path);
    // The identifier belongs to the blanked part, so it must be gone along with the XMP text.
    EXPECT_FALSE(stripped.contains(xmpUuid()));
    EXPECT_FALSE(stripped.contains("xmpmeta"));
    EXPECT_TRUE(stripped.contains(other + "keep"));
    EXPECT_EQ(stripped.size(), bytes.size());
    // Twelve bytes of content cannot hold the 16-byte identifier, so the box is refused rather
    // than skipped. The empty moov keeps the file from lacking one.
    EXPECT_EQ(stripFailure(mp4Box("moov", {}) + mp4Box("uuid", QByteArray(12, 'u'))), QStringLiteral("Mp4Unreadable(uuid too small)"));
}

TEST_F(Mp4BoxesTest, LargeAndOpenEndedBoxesAreWalked) {
    // A 64-bit size user data box, and a last box of size 0 that runs to the end.
    const QByteArray moov = mp4Box("moov", mp4Box("udta", QByteArray(40, 'x'), true) + mp4MovieHeader(1000));
    QByteArray openEnded = mp4Box("mdat", QByteArray(100, 'd'));
    // The box is 108 bytes long (8 + 100), which fits in the lowest byte of the big-endian size.
    // Clearing that byte makes the whole 32-bit size 0.
    openEnded[3] = 0;
    const QByteArray bytes = mp4Box("ftyp", "isom") + moov + openEnded;
    const QString path = file(bytes);
    QFile device(path);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const QList<Mp4Box> top = readMp4Boxes(device, 0, device.size());
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[2].type, QStringLiteral("mdat"));
    EXPECT_EQ(top[2].end, bytes.size());
    const Mp4Box udta = readMp4Boxes(device, top[1].payloadStart(), top[1].end)[0];
    // A large header is the 4-byte size, the 4-byte type and an 8-byte size, 16 bytes in all. With
    // 40 bytes of content the box spans 56.
    EXPECT_EQ(udta.headerSize, 16);
    EXPECT_EQ(udta.end - udta.start, 56);
    device.close();

    EXPECT_EQ(stripMp4Metadata(path), 1);
    const QByteArray stripped = readFile(path);
    // The 64-bit size stays; the contents after the 16-byte header are zeros.
    EXPECT_EQ(stripped.mid(udta.start, 16), QByteArray::fromHex("00000001") + "free" + QByteArray::fromHex("0000000000000038"));
    EXPECT_EQ(stripped.mid(udta.start + 16, 40), QByteArray(40, '\0'));
}

TEST_F(Mp4BoxesTest, BrokenStructuresAreRefusedWithTheirReasons) {
    const QByteArray ftyp = mp4Box("ftyp", "isom");
    const QByteArray moov = mp4Box("moov", mp4MovieHeader(1000));
    QByteArray tooLong = mp4Box("mdat", QByteArray(10, 'd'));
    // The box really has 18 bytes (8 + 10) but now claims 200, more than the file has left.
    tooLong[3] = char(200);
    // Each row spoils one rule. A size of 4 is below the 8-byte header, 0xff claims 255 bytes
    // where 8 are left, and four lone non-zero bytes are too few for a header. A trak belongs
    // directly in a moov, and a moov at the top level.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"no moov", ftyp + mp4Box("mdat", "data"), "no moov"},
        {"a box claiming more than remains", ftyp + moov + tooLong, "mdat does not fit"},
        {"a box smaller than its header", ftyp + moov + QByteArray::fromHex("00000004") + "free", "free does not fit"},
        {"a 64-bit size cut off", ftyp + moov + QByteArray::fromHex("00000001") + "mdat" + QByteArray(4, '\0'), "mdat: 64-bit size cut off"},
        {"non-zero bytes after the last box", ftyp + moov + QByteArray::fromHex("00000001"), "bytes after the last box"},
        {"a trak at the top level", ftyp + moov + mp4Box("trak", {}), "trak out of place"},
        {"a moov inside the moov", ftyp + mp4Box("moov", mp4Box("moov", {})), "moov out of place"},
        {"a moov inside a trak", ftyp + mp4Box("moov", mp4Box("trak", mp4Box("moov", {}))), "moov out of place"},
        {"a trak inside a trak", ftyp + mp4Box("moov", mp4Box("trak", mp4Box("trak", {}))), "trak out of place"},
        {"a broken track", ftyp + mp4Box("moov", mp4Box("trak", QByteArray::fromHex("000000ff") + "tkhd")), "tkhd does not fit"},
        {"an empty file", {}, "no moov"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stripFailure(c.bytes), QStringLiteral("Mp4Unreadable(%1)").arg(QLatin1String(c.message))) << c.name;
    }
    // Zero bytes after the last box are padding.
    EXPECT_EQ(stripMp4Metadata(file(ftyp + moov + QByteArray(4, '\0'))), 0);
    // A failure anywhere leaves the whole file as it was, even metadata before it.
    const QByteArray failsLate = ftyp + mp4Box("moov", mp4Box("udta", "secret")) + mp4Box("trak", {});
    // The udta comes before the misplaced trak, so code that blanked boxes while still walking
    // would already have destroyed "secret" when it met the error. The structure has to be checked
    // in full before the first write.
    const QString path = file(failsLate);
    EXPECT_EQ(outcomeOf([&] { stripMp4Metadata(path); }), QStringLiteral("Mp4Unreadable(trak out of place)"));
    EXPECT_EQ(readFile(path), failsLate);
}

TEST_F(Mp4BoxesTest, MissingAndUnopenableFilesAreUnreadable) {
    EXPECT_EQ(outcomeOf([&] { stripMp4Metadata(dir.filePath(QStringLiteral("none.mp4"))); }), QStringLiteral("Mp4Unreadable(no file)"));
    // A folder exists but cannot be opened as a file, so the reason differs from that for a
    // missing path.
    EXPECT_EQ(outcomeOf([&] { stripMp4Metadata(dir.path()); }), QStringLiteral("Mp4Unreadable(cannot open)"));
    const QString readOnly = file(sampleMp4());
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    // Some accounts, such as root, may write despite the read-only permission. The check runs only
    // where opening for writing really fails.
    if (!QFile(readOnly).open(QIODevice::ReadWrite)) {
        EXPECT_EQ(outcomeOf([&] { stripMp4Metadata(readOnly); }), QStringLiteral("Mp4Unreadable(cannot open)"));
    }
    QBuffer cut;
    cut.setData(sampleMp4());
    cut.open(QIODevice::ReadOnly);
    // Eight bytes are asked for where four remain. A short read must throw rather than return
    // fewer bytes.
    EXPECT_EQ(outcomeOf([&] { readMp4Bytes(cut, cut.size() - 4, 8); }), QStringLiteral("Mp4Unreadable(cut off)"));
}
