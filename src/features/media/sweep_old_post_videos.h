#pragma once

#include "core/async/clock.h"
#include "core/settings/settings_providers.h"

#include <QCoroTask>
#include <memory>

namespace ravolin {

// Deletes the files lying directly in the post videos folder that have not changed for
// a day (folders inside it are not entered). Never fails: a file that cannot be deleted
// is logged by deleteTemporaryFiles, any other failure as "post videos: old ones not
// swept (" + its type + ")". The listing runs on the worker pool.
QCoro::Task<> sweepOldPostVideos(FolderGetter folder, std::shared_ptr<Clock> clock);

} // namespace ravolin
