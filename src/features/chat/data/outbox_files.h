#pragma once

#include "core/settings/settings_providers.h"
#include "features/chat/records/chat_message.h"
#include "features/media/media_uploader.h"

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

namespace ravolin {

// The files an unsent message keeps in the outbox folder: each attachment's file, then
// its thumbnail when it has one.
QStringList outboxFilePaths(const ChatMessage& message);

// What the API is told of an attachment's thumbnail (a JPEG image) and of its file.
UploadSource thumbnailUploadSource(const PreparedAttachment& file);
UploadSource fileUploadSource(const PreparedAttachment& file);

// Whether every file of an unsent message that still waits for its upload is there
// unchanged; false on any file-system failure. Disk work: run it on the worker pool.
bool preparedFilesIntact(const ChatMessage& message);

// Gives the files that lie inside the outbox folder a fresh modification time, so that the outbox
// sweep keeps files prepared long ago; other files (picked in place) are only read, and a
// file that cannot be touched is left as it is. Runs on the worker pool.
QCoro::Task<> touchOutboxFiles(FolderGetter outboxFolder, QStringList paths, QDateTime now);

// Deletes the files, relative to the outbox folder, on the worker pool. A path that does
// not lie inside the folder once ".." and links are resolved is left alone, and so is a
// folder; a file already gone counts as deleted. Fails with FileSystemError at the first
// file that stays.
QCoro::Task<> deleteOutboxFiles(FolderGetter outboxFolder, QStringList paths);

} // namespace ravolin
