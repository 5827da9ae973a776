#pragma once

#include "core/async/clock.h"
#include "core/settings/settings_providers.h"

#include <QCoroTask>
#include <memory>

namespace ravolin {

// Keeps the received-files folder small: every attachment folder whose newest file is
// more than 30 days old is deleted, then the oldest of the rest while they hold more
// than 500 MiB together. Files lying directly in the folder, and links, are never
// touched. Never fails: the first failure ends the pruning and is logged as
// "chat files not pruned (" + its type + ")". The disk work runs on a worker thread.
QCoro::Task<> pruneChatFiles(FolderGetter folder, std::shared_ptr<Clock> clock);

} // namespace ravolin
