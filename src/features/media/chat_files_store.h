#pragma once

#include "core/async/cancel_token.h"
#include "core/async/clock.h"
#include "core/async/time_providers.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider.h"
#include "features/chat/records/chat_media.h"
#include "features/media/media_http_client.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace ravolin {

// Opens a stored file with the system, given its path and MIME type; true when the
// system took it.
using FileOpener = std::function<QCoro::Task<bool>(QString path, QString mimeType)>;

// The desktop's opener: a file whose extension has a row in the MIME table is opened
// with its default application; any other file only has its folder opened.
QCoro::Task<bool> desktopOpenFile(QString path, QString mimeType);

// Received attachments on disk: each in a folder of its own, named by its safe id,
// inside the received-files folder. Downloads go to name + ".part" and get their final
// name only once complete and of the length the message gives. An immutable value: its
// operations work on copies of its parts.
class ChatFilesStore {
public:
    ChatFilesStore(std::shared_ptr<MediaHttpClient> http, FolderGetter folder, FileOpener opener, std::shared_ptr<Clock> clock);

    // The local path of media: the stored file when it has exactly media.size bytes
    // (its modification time then becomes now), else a new download. A blocked file name
    // fails with BlockedFileError before any request; a download of another length fails
    // with DownloadSizeMismatch; transport failures fail as ApiError (cancelled when
    // cancelToken fires). A failed download leaves nothing behind.
    QCoro::Task<QString> fetchAttachment(ChatMedia media, CancelToken cancelToken) const;

    const FileOpener& opener() const { return m_opener; }

private:
    std::shared_ptr<MediaHttpClient> m_http;
    FolderGetter m_folder;
    FileOpener m_opener;
    std::shared_ptr<Clock> m_clock;
};

inline const Provider<std::shared_ptr<ChatFilesStore>> chatFilesStoreProvider{
    [](Ref& ref) {
        return std::make_shared<ChatFilesStore>(ref.read(mediaHttpClientProvider), ref.read(chatFilesDirectoryProvider), desktopOpenFile,
                                                ref.read(clockProvider));
    },
    "chatFilesStoreProvider"};

} // namespace ravolin
