#pragma once

#include "core/util/error.h"
#include "core/util/export.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

namespace ravolin {

// Files and folders the app makes for itself: folders are owner-only (0700), files are
// owner-only (0600) and never written through a link, and a path built from a name that
// came from elsewhere is checked to stay inside its folder. Blocking disk work: call it
// on the worker pool. Every failure is a FileSystemError.

// Creates path owner-only, with the parents that are missing; an existing folder at
// path is made owner-only.
void makePrivateFolder(const QString& path);

// folder joined with name, where name must be one path component: not empty, not "."
// or "..", without separators or NUL.
QString childPath(const QString& folder, const QString& name);

// Writes bytes to a new file at path (nothing there may be replaced), flushed to disk.
// A failed write deletes the file it made.
RAVOLIN_EXPORT void writeNewPrivateFile(const QString& path, QByteArrayView bytes);

// Copies the size bytes of source to a new file at path, flushed to disk, reading in
// chunks. A source that turns out longer or shorter than size (it changed since it was
// measured) fails, and the copy is deleted.
void copyToNewPrivateFile(const QString& source, const QString& path, qint64 size);

// Sets the modification time of the file at path; false when it cannot.
bool touchFile(const QString& path, const QDateTime& time);

// An owner-only file open for writing, closed when it goes. Not written through a link.
class PrivateFileWriter {
public:
    enum class Mode {
        // Fails when anything exists at the path.
        createNew,
        // Empties a file that is there.
        replace,
    };

    PrivateFileWriter(const QString& path, Mode mode);
    ~PrivateFileWriter();
    PrivateFileWriter(const PrivateFileWriter&) = delete;
    PrivateFileWriter& operator=(const PrivateFileWriter&) = delete;

    void write(QByteArrayView bytes);
    // Flushes what was written to disk and closes the file.
    void finish();

private:
    int m_fd = -1;
};

} // namespace ravolin
