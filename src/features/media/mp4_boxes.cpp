/*
 * Removes metadata from an MP4 file in place by turning its boxes into zeroed "free" boxes, so no
 * other byte moves and offsets stored elsewhere in the file stay valid. forEachMp4Box parses one
 * level of boxes, and walkMp4Boxes applies it recursively along the path in kPath and reports the
 * metadata found there. stripMp4Metadata walks once to check and count, then again to blank.
 * Structural errors are raised as Mp4Unreadable and device errors as FileSystemError, which
 * stripMp4Metadata converts.
 */
#include "features/media/mp4_boxes.h"


#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// A 4-byte big-endian size followed by the 4-byte type.
constexpr int kHeaderSize = 8;
// The plain header plus an 8-byte size, used when the 4-byte size is 1.
constexpr int kLargeHeaderSize = 16;
constexpr int kUserTypeSize = 16;
// Blanking writes zeros from one buffer of this size, whatever the box's size.
constexpr qint64 kZeroChunk = 65536;
// The boxes entered on the way down: the movie box at the top, its track boxes below it.
constexpr int kWalkDepth = 2;
// Indexed by depth: "moov" is entered from the top level (0) and "trak" from inside it (1). At
// depth 2, inside a track, nothing more is entered.
const char* const kPath[kWalkDepth] = {"moov", "trak"};

[[noreturn]] void unreadable(const QString& message) {
    throw Mp4Unreadable(message);
}

[[noreturn]] void deviceFailed() {
    throw FileSystemError(u"MP4 file not read or written"_s);
}

void seekTo(QIODevice& file, qint64 position) {
    if (!file.seek(position)) {
        deviceFailed();
    }
}

void writeAll(QIODevice& file, const char* data, qint64 count) {
    if (file.write(data, count) != count) {
        deviceFailed();
    }
}

bool isMetadata(const Mp4Box& box) {
    return box.type == "udta"_L1 || box.type == "meta"_L1 || box.isXmp;
}

} // namespace

const QByteArray& xmpUuid() {
    static const QByteArray uuid = QByteArray::fromHex("be7acfcb97a942e89c71999491e3afac");
    return uuid;
}

// Loops because a device may return fewer bytes than asked. It seeks first, so callers need not
// keep track of the file position.
QByteArray readMp4Bytes(QIODevice& file, qint64 position, qint64 count) {
    seekTo(file, position);
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 got = 0;
    while (got < count) {
        const qint64 read = file.read(bytes.data() + got, count - got);
        if (read < 0) {
            deviceFailed();
        }
        // No bytes and no error means the file ended early, which is a fault of the file and not
        // of the device.
        if (read == 0) {
            unreadable(u"cut off"_s);
        }
        got += read;
    }
    return bytes;
}

// Each size counts from the box's own start and includes its header. In a range of 0 to 100, a box
// of size 32 ends at 32 and leaves 68 for the next.
void forEachMp4Box(QIODevice& file, qint64 start, qint64 end, const std::function<void(const Mp4Box&)>& visit) {
    qint64 a = start;
    while (a < end) {
        const quint64 remaining = quint64(end - a);
        if (remaining < kHeaderSize) {
            break;
        }
        const QByteArray header = readMp4Bytes(file, a, kHeaderSize);
        Mp4Box box;
        box.start = a;
        box.type = QString::fromLatin1(header.sliced(4, 4));
        const quint32 size32 = qFromBigEndian<quint32>(header.constData());
        quint64 size = size32;
        if (size32 == 1) {
            if (remaining < kLargeHeaderSize) {
                unreadable(box.type + ": 64-bit size cut off"_L1);
            }
            box.headerSize = kLargeHeaderSize;
            size = qFromBigEndian<quint64>(readMp4Bytes(file, a + kHeaderSize, 8).constData());
        } else if (size32 == 0) {
            // Size 0 means the box runs to the end of the range.
            size = remaining;
        }
        // The lower bound guarantees that the loop advances. The upper one is compared unsigned,
        // so a huge 64-bit size is rejected before the cast to qint64 could turn it negative.
        if (size < quint64(box.headerSize) || size > remaining) {
            unreadable(box.type + " does not fit"_L1);
        }
        box.end = a + qint64(size);
        if (box.type == "uuid"_L1) {
            if (size < quint64(box.headerSize + kUserTypeSize)) {
                unreadable(u"uuid too small"_s);
            }
            box.isXmp = readMp4Bytes(file, box.payloadStart(), kUserTypeSize) == xmpUuid();
        }
        // The position is settled before visit runs, and every read seeks for itself, so visit may
        // move the file position or overwrite this box.
        a = box.end;
        visit(box);
    }
    // Reached with 1 to 7 bytes left, too few for a header; they pass as padding if all are zero.
    if (a < end) {
        const QByteArray trailing = readMp4Bytes(file, a, end - a);
        if (trailing.count('\0') != trailing.size()) {
            unreadable(u"bytes after the last box"_s);
        }
    }
}

QList<Mp4Box> readMp4Boxes(QIODevice& file, qint64 start, qint64 end) {
    QList<Mp4Box> boxes;
    forEachMp4Box(file, start, end, [&boxes](const Mp4Box& box) { boxes.append(box); });
    return boxes;
}

// The depth picks which container may be entered. A "trak" at depth 0 does not match kPath[0],
// "moov", so it falls through to the error. Boxes of other types are skipped with their contents
// unchecked.
void walkMp4Boxes(QIODevice& file, qint64 start, qint64 end, int depth, const std::function<void(const Mp4Box&)>& found) {
    forEachMp4Box(file, start, end, [&](const Mp4Box& box) {
        if (isMetadata(box)) {
            found(box);
        } else if (depth < kWalkDepth && box.type == QLatin1StringView(kPath[depth])) {
            walkMp4Boxes(file, box.payloadStart(), box.end, depth + 1, found);
        } else if (box.type == "moov"_L1 || box.type == "trak"_L1) {
            unreadable(box.type + " out of place"_L1);
        }
    });
}

// For a box at 100 with a 16-byte header, "free" goes to 104-107, the 64-bit size at 108-115
// stays, and zeros start at 116. Keeping the size is what lets a walk in progress find the next
// box.
void blankMp4Box(QIODevice& file, const Mp4Box& box) {
    static const QByteArray zeros(kZeroChunk, '\0');
    seekTo(file, box.start + 4);
    writeAll(file, "free", 4);
    seekTo(file, box.payloadStart());
    for (qint64 at = box.payloadStart(); at < box.end;) {
        // A payload of 70000 bytes takes two writes, 65536 and then 4464.
        const qint64 count = std::min(kZeroChunk, box.end - at);
        writeAll(file, zeros.constData(), count);
        at += count;
    }
}

// Running it again on a stripped file answers 0, because "free" is not a metadata type.
int stripMp4Metadata(QIODevice& file) {
    try {
        const qint64 length = file.size();
        bool hasMovie = false;
        forEachMp4Box(file, 0, length, [&hasMovie](const Mp4Box& box) { hasMovie = hasMovie || box.type == "moov"_L1; });
        if (!hasMovie) {
            unreadable(u"no moov"_s);
        }
        // The whole structure is checked before the first byte changes: a file that
        // fails is left as it was.
        int targets = 0;
        walkMp4Boxes(file, 0, length, 0, [&targets](const Mp4Box&) { ++targets; });
        walkMp4Boxes(file, 0, length, 0, [&file](const Mp4Box& box) { blankMp4Box(file, box); });
        return targets;
    } catch (const FileSystemError&) {
        unreadable(u"cannot read or write"_s);
    }
}

int stripMp4Metadata(const QString& path) {
    // Checked first because opening with ReadWrite would create a missing file.
    if (!QFileInfo::exists(path)) {
        unreadable(u"no file"_s);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        unreadable(u"cannot open"_s);
    }
    const int blanked = stripMp4Metadata(file);
    // QFile buffers writes, so a failed write may show up only here; closing in the destructor
    // would lose it.
    if (!file.flush()) {
        unreadable(u"cannot read or write"_s);
    }
    return blanked;
}

} // namespace ravolin
