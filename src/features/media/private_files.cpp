/*
 * Creates folders and files that only their owner can access, and copies or writes data into them.
 * writeNewPrivateFile and copyToNewPrivateFile both go through PrivateFileWriter: open, write,
 * then finish, which must come last because it syncs and closes. If a step after opening fails,
 * they delete the partial file and pass the error on.
 */
#include "features/media/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

constexpr QFileDevice::Permissions kOwnerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// The most bytes one copy step holds in memory.
constexpr qint64 kCopyChunk = 1 << 20;

[[noreturn]] void fail(const QString& what) {
    throw FileSystemError(what);
}

} // namespace

void makePrivateFolder(const QString& path) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    // Climbs from the target to the first folder that exists, collecting parents first: if /a
    // exists, /a/b/c gives [/a/b, /a/b/c], the order mkdir needs.
    for (QString folder = clean; !QFileInfo::exists(folder); folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
        // The root is its own parent, so without this stop the loop would not end.
        if (QFileInfo(folder).path() == folder) {
            break;
        }
    }
    for (const QString& folder : std::as_const(missing)) {
        // Another thread may make the same folder at the same time.
        if (!QDir().mkdir(folder, kOwnerOnlyFolder) && !QFileInfo(folder).isDir()) {
            fail(u"folder not created"_s);
        }
    }
    if (!QFileInfo(clean).isDir()) {
        fail(u"not a folder"_s);
    }
    // Applies when the target already existed; folders made above got their mode from mkdir.
    // Parents that were already there keep theirs.
    if (missing.isEmpty() && !QFile::setPermissions(clean, kOwnerOnlyFolder)) {
        fail(u"folder not made private"_s);
    }
}

QString childPath(const QString& folder, const QString& name) {
    if (name.isEmpty() || name == "."_L1 || name == ".."_L1 || name.contains(u'/') || name.contains(u'\\') ||
        name.contains(QChar(u'\0'))) {
        fail(u"unsafe file name"_s);
    }
    return folder + u'/' + name;
}

void writeNewPrivateFile(const QString& path, QByteArrayView bytes) {
    // Opened outside the try block: if it fails because something exists at path, the cleanup
    // below must not delete that file.
    PrivateFileWriter file(path, PrivateFileWriter::Mode::createNew);
    try {
        file.write(bytes);
        file.finish();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

void copyToNewPrivateFile(const QString& source, const QString& path, qint64 size) {
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        fail(u"file not readable"_s);
    }
    PrivateFileWriter output(path, PrivateFileWriter::Mode::createNew);
    try {
        qint64 copied = 0;
        while (copied < size) {
            // Caps each read at what is still expected: a size of 1500000 is read as at most
            // 1048576 bytes, then the rest. An empty chunk before size is reached means the source
            // is shorter or unreadable.
            const QByteArray chunk = input.read(std::min(kCopyChunk, size - copied));
            if (chunk.isEmpty()) {
                fail(u"file changed while it was copied"_s);
            }
            output.write(chunk);
            copied += chunk.size();
        }
        char extra = 0;
        // One more read must find the end of the source. A byte here means it is longer than size,
        // and a negative result is a read error.
        if (input.read(&extra, 1) != 0) {
            fail(u"file changed while it was copied"_s);
        }
        output.finish();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

bool touchFile(const QString& path, const QDateTime& time) {
    QFile file(path);
    // Read-only is enough to set the time, and it neither creates a missing file nor touches the
    // contents.
    return file.open(QIODevice::ReadOnly) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// O_NOFOLLOW refuses a link as the last part of the path, and O_EXCL refuses anything already
// there. If fchmod fails, the descriptor is closed by hand, because the destructor does not run
// for a constructor that throws.
PrivateFileWriter::PrivateFileWriter(const QString& path, Mode mode) {
    const int how = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (mode == Mode::createNew ? O_EXCL : O_TRUNC);
    m_fd = ::open(QFile::encodeName(path).constData(), how, S_IRUSR | S_IWUSR);
    if (m_fd < 0) {
        fail(u"file not created"_s);
    }
    // A file that was there keeps its mode through O_TRUNC.
    if (mode == Mode::replace && ::fchmod(m_fd, S_IRUSR | S_IWUSR) != 0) {
        ::close(std::exchange(m_fd, -1));
        fail(u"file not made private"_s);
    }
}

PrivateFileWriter::~PrivateFileWriter() {
    // Still open here means finish was not called; the file is closed without a sync and errors go
    // unreported.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void PrivateFileWriter::write(QByteArrayView bytes) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than given, so the loop continues from where it stopped. A
        // call interrupted by a signal is repeated, while a result of 0 counts as failure and not
        // as a reason to loop again.
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            fail(u"file not written"_s);
        }
        data += written;
        left -= written;
    }
}

void PrivateFileWriter::finish() {
    // Giving up m_fd first keeps the destructor from closing the same descriptor twice when this
    // throws.
    const int fd = std::exchange(m_fd, -1);
    // The result is kept and not acted on yet, so that the descriptor is closed even when the sync
    // failed.
    const bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced) {
        fail(u"file not flushed to disk"_s);
    }
}

} // namespace ravolin
