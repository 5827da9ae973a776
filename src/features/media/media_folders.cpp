/*
 * Resolves a named folder inside the application's cache folder and makes it private before
 * answering its path.
 */
#include "features/media/media_folders.h"

#include "core/util/standard_folders.h"
#include "features/media/private_files.h"

#include <QDir>

namespace ravolin {

QString desktopCacheFolder(const QString& name) {
    const QString path = QDir(cacheFolder()).filePath(name);
    makePrivateFolder(path);
    return path;
}

} // namespace ravolin
