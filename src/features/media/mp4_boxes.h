#pragma once

#include "core/util/error.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>

namespace ravolin {

// An MP4 file whose box structure does not add up, or that cannot be read or written.
class Mp4Unreadable : public Error {
public:
    explicit Mp4Unreadable(const QString& message) : Error(message) {}
    QString typeName() const override { return QStringLiteral("Mp4Unreadable"); }
    // "Mp4Unreadable(" + message + ")"
    QString toString() const { return typeName() + u'(' + message() + u')'; }
};

// One box of an ISO base media (MP4) file.
struct Mp4Box {
    // File offset of the box, and of the byte just after it.
    qint64 start = 0;
    qint64 end = 0;
    // 8, or 16 with a 64-bit size.
    int headerSize = 8;
    // The 4 type bytes, each taken as one character.
    QString type;
    // A "uuid" box whose user type is that of XMP.
    bool isXmp = false;

    qint64 payloadStart() const { return start + headerSize; }
    bool operator==(const Mp4Box&) const = default;
};

// The 16-byte user type of an XMP box (be7acfcb-97a9-42e8-9c71-999491e3afac).
const QByteArray& xmpUuid();

// Exactly count bytes of file at position; fewer fail with Mp4Unreadable("cut off").
// A device error fails with FileSystemError.
QByteArray readMp4Bytes(QIODevice& file, qint64 position, qint64 count);

// Calls visit with each box of the byte range start to end of file, in file order,
// reading only box headers (and the user type of uuid boxes): memory stays the same for
// any number of boxes. Up to 7 zero bytes may follow the last box. Fails with
// Mp4Unreadable where the structure does not add up.
void forEachMp4Box(QIODevice& file, qint64 start, qint64 end, const std::function<void(const Mp4Box&)>& visit);

// The boxes of the byte range start to end, in file order.
QList<Mp4Box> readMp4Boxes(QIODevice& file, qint64 start, qint64 end);

// Calls found with each metadata box (user data "udta", "meta" and XMP) at the top level,
// directly in the movie box and directly in its track boxes, in file order, without
// entering any other box. A movie box below the top level, or a track box outside the
// movie box, fails with Mp4Unreadable(type + " out of place").
void walkMp4Boxes(QIODevice& file, qint64 start, qint64 end, int depth, const std::function<void(const Mp4Box&)>& found);

// Writes the type "free" over the box's type and zeroes its contents (a uuid box's user
// type included); its size and every byte outside it stay.
void blankMp4Box(QIODevice& file, const Mp4Box& box);

// Blanks the metadata boxes of the MP4 file open for reading and writing in file, in
// place, once its whole structure has been checked; answers how many it blanked. The
// length of the file never changes. Fails with Mp4Unreadable; a device error becomes
// Mp4Unreadable("cannot read or write").
int stripMp4Metadata(QIODevice& file);

// stripMp4Metadata of the file at path: "no file" when there is none, "cannot open"
// when it cannot be opened for reading and writing. Blocking: runs on a worker.
int stripMp4Metadata(const QString& path);

} // namespace ravolin
