/*
 * Fetches received attachments to local disk and opens stored files with the desktop. A fetch
 * first looks for a finished copy of the right size; without one it makes the private folders,
 * downloads to a ".part" file and renames that file once its length matches. Disk work around the
 * transfer runs through runOnWorker, and each failed download passes one cleanup step before its
 * error reaches the caller.
 */
#include "features/media/chat_files_store.h"

#include "core/async/worker_pool.h"
#include "core/util/contained_path.h"
#include "core/net/api_error.h"
#include "features/media/file_names.h"
#include "features/media/private_files.h"
#include "features/media/received_file_errors.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Where media is stored, checked to lie inside root before anything is written.
struct StoredPaths {
    QString folder;
    QString file;
    QString part;
};

// The part file sits beside the final one, so finishing a download is a rename within one folder:
// safe id "a1" and name "x.pdf" give root/a1, root/a1/x.pdf and root/a1/x.pdf.part.
StoredPaths storedPathsOf(const QString& root, const ChatMedia& media) {
    const QString folder = childPath(root, safeFolderName(media.id));
    const QString name = receivedFileName(media);
    return {folder, childPath(folder, name), childPath(folder, name + ".part"_L1)};
}

QCoro::Task<QString> fetch(std::shared_ptr<MediaHttpClient> http, FolderGetter folder, std::shared_ptr<Clock> clock, ChatMedia media,
                           CancelToken cancelToken) {
    if (media.kind == ChatMediaKind::file && isRefusedFileName(receivedFileName(media))) {
        throw BlockedFileError();
    }
    const QString root = co_await folder();
    const StoredPaths paths = storedPathsOf(root, media);
    const QDateTime now = clock->now();
    const qint64 size = media.size;
    const bool stored = co_await runOnWorker([paths, size, now] {
        const QFileInfo info(paths.file);
        // QFileInfo follows links, so isFile alone would accept a link to a regular file;
        // isSymLink rules that out.
        if (!info.isFile() || info.isSymLink() || info.size() != size) {
            return false;
        }
        // Only refreshes the file's place among the recently used; failing costs nothing.
        touchFile(paths.file, now);
        return true;
    });
    if (stored) {
        co_return paths.file;
    }
    co_await runOnWorker([paths, root] {
        makePrivateFolder(root);
        makePrivateFolder(paths.folder);
        if (!resolveInside(root, paths.part)) {
            throw FileSystemError(u"received file outside its folder"_s);
        }
    });
    // co_await is not allowed in a catch handler, so the exception is kept here until the part
    // file has been removed.
    std::exception_ptr failure;
    try {
        const QUrl url(media.url);
        const qint64 written = co_await runLinkedRequest<qint64>(
            cancelToken, [http, url, part = paths.part, size](CancelToken transport) { return http->download(url, part, size, transport); });
        if (written != size) {
            throw DownloadSizeMismatch(u"downloaded file of another length"_s);
        }
        co_await runOnWorker([paths, root] {
            try {
                renameInside(root, paths.part, paths.file);
            } catch (const Error&) {
                throw FileSystemError(u"downloaded file not renamed"_s);
            }
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await runOnWorker([root, part = paths.part] {
            try {
                removeInside(root, part, Removal::fileOnly);
            } catch (const Error&) {
                // Left for the pruning of old received files.
            }
        });
        // Only an HttpFailure is translated to ApiError; other exceptions, such as the size
        // mismatch above, leave with their own type.
        try {
            std::rethrow_exception(failure);
        } catch (const HttpFailure& transport) {
            throw ApiError::fromHttpFailure(transport);
        }
    }
    co_return paths.file;
}

} // namespace

// Having co_return makes this a coroutine, as FileOpener requires, though it waits for nothing.
QCoro::Task<bool> desktopOpenFile(QString path, QString mimeType) {
    const QFileInfo file(path);
    const QString target = hasKnownMimeType(fileExtensionOf(file.fileName())) ? file.absoluteFilePath() : file.absolutePath();
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

ChatFilesStore::ChatFilesStore(std::shared_ptr<MediaHttpClient> http, FolderGetter folder, FileOpener opener,
                               std::shared_ptr<Clock> clock)
    : m_http(std::move(http)), m_folder(std::move(folder)), m_opener(std::move(opener)), m_clock(std::move(clock)) {}

// The members are passed as copies that live in the coroutine's frame, so the task does not reach
// back into this store.
QCoro::Task<QString> ChatFilesStore::fetchAttachment(ChatMedia media, CancelToken cancelToken) const {
    return fetch(m_http, m_folder, m_clock, std::move(media), std::move(cancelToken));
}

} // namespace ravolin
