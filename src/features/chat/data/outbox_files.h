#pragma once

#include "core/settings/settings_providers.h"
#include "features/chat/data/chat_message.h"

#include <QCoroTask>
#include <QStringList>

namespace ravolin {

// The files an unsent message keeps in the outbox folder: each attachment's file, then
// its thumbnail when it has one.
QStringList outboxFilePaths(const ChatMessage& message);

// Deletes the files, relative to the outbox folder, on the worker pool. A path that does
// not lie inside the folder once ".." and links are resolved is left alone, and so is a
// folder; a file already gone counts as deleted. Fails with FileSystemError at the first
// file that stays.
QCoro::Task<> deleteOutboxFiles(FolderGetter outboxFolder, QStringList paths);

} // namespace ravolin
