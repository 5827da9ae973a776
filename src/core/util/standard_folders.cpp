/*
 * Asks QStandardPaths for the app's folders and turns an empty answer, Qt's sign that there is
 * none, into a FolderError.
 */
#include "core/util/standard_folders.h"

#include <QStandardPaths>

namespace ravolin {

namespace {

QString writable(QStandardPaths::StandardLocation location, const char* what) {
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty()) {
        throw FolderError(QStringLiteral("no %1 folder on this system").arg(QLatin1String(what)));
    }
    // Qt may name a folder that does not exist yet, and nothing here creates it.
    return path;
}

} // namespace

QString applicationSupportFolder() {
    return writable(QStandardPaths::AppDataLocation, "application support");
}

QString cacheFolder() {
    return writable(QStandardPaths::CacheLocation, "cache");
}

QString temporaryFolder() {
    return writable(QStandardPaths::TempLocation, "temporary");
}

QString downloadsFolder() {
    return writable(QStandardPaths::DownloadLocation, "downloads");
}

} // namespace ravolin
