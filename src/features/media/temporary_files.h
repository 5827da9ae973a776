#pragma once

#include "core/util/export.h"

#include <QCoroTask>
#include <QStringList>

namespace ravolin {

// Deletes each file of paths, in order, on the worker pool. A file that cannot be
// deleted (also one that is not there) is logged as "media: could not delete a temporary
// photo (" + the failure's type + ")" and the next one is tried. Never fails.
RAVOLIN_EXPORT QCoro::Task<> deleteTemporaryFiles(QStringList paths);

// deleteTemporaryFiles of path when a file is there; nothing otherwise.
RAVOLIN_EXPORT QCoro::Task<> deleteFileIfExists(QString path);

} // namespace ravolin
