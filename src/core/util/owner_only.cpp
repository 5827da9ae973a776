/*
 * Limits file rights to the owner in two ways: a process-wide umask for what is created later, and
 * a walk that changes the mode of what already exists.
 */
#include "core/util/owner_only.h"

#include <QDirIterator>
#include <QFile>
#include <sys/stat.h>

namespace ravolin {

namespace {

// A folder stays enterable by its owner; a file keeps what its owner had.
void takeOthersRights(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0 || S_ISLNK(status.st_mode)) {
        return;
    }
    // The result also loses the set-user-ID, set-group-ID and sticky bits: a file at 0644 becomes
    // 0600, one at 0755 becomes 0700, and a folder gets 0700 even from 0500.
    const mode_t wanted = S_ISDIR(status.st_mode) ? S_IRWXU : (status.st_mode & S_IRWXU);
    if ((status.st_mode & 07777) != wanted) {
        ::chmod(native.constData(), wanted);
    }
}

} // namespace

void restrictNewFilesToOwner() {
    ::umask(S_IRWXG | S_IRWXO);
}

void restrictToOwner(const QString& folder) {
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return;
    }
    // The iterator lists what lies below the folder but not the folder itself.
    takeOthersRights(folder);
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        takeOthersRights(entries.next());
    }
}

} // namespace ravolin
