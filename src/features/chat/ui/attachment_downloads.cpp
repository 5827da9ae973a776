/*
 * Downloads attachments of chat messages, opens them and tells the user when that fails.
 * openFileAttachment runs the whole path: downloadOrReport wraps downloadAttachment and turns a
 * failure into a snack bar, then openDownloadedFile hands the path to the system. The set
 * m_downloading marks what is in progress and is changed through setDownloading, which signals
 * each change. Awaits in the class go through m_lifetime.guard, and LifetimeEnded is passed on
 * untouched at every level because the object may no longer be used then.
 */
#include "features/chat/ui/attachment_downloads.h"

#include "core/l10n/localizations_scope.h"
#include "core/ui/snack_bar_host.h"
#include "core/util/log.h"
#include "features/media/file_names.h"
#include "features/media/open_file_error_text.h"
#include "features/media/received_file_errors.h"

#include <QFileInfo>

namespace ravolin {

using namespace Qt::StringLiterals;

// Both parameters are taken by value because a coroutine can outlive the caller's variables once
// it suspends.
QCoro::Task<> openDownloadedFile(std::shared_ptr<ChatFilesStore> store, QString path) {
    const QString name = QFileInfo(path).fileName();
    if (isRefusedFileName(name)) {
        throw BlockedFileError(u"blocked file not opened"_s);
    }
    // The type is derived from the file's name, not from its contents.
    const bool opened = co_await store->opener()(path, mimeTypeForFileName(name));
    if (!opened) {
        throw NoAppForFile(u"no application took the file"_s);
    }
}

AttachmentDownloads::AttachmentDownloads(QWidget* screen, std::shared_ptr<ChatFilesStore> store, FreshLinks ensureFreshMediaLinks,
                                         CancelToken roomToken)
    : QObject(screen), m_screen(screen), m_store(std::move(store)), m_ensureFreshMediaLinks(std::move(ensureFreshMediaLinks)),
      m_roomToken(std::move(roomToken)) {}

void AttachmentDownloads::setDownloading(const QString& mediaId, bool on) {
    if (on) {
        m_downloading.insert(mediaId);
    } else {
        m_downloading.remove(mediaId);
    }
    emit downloadingChanged();
}

QCoro::Task<std::optional<QString>> AttachmentDownloads::downloadAttachment(ChatMessage message, ChatMedia media, bool refreshLinks) {
    // Nothing suspends between this test and the mark below, so a second call on the same thread
    // finds the mark and gets none.
    if (m_downloading.contains(media.id)) {
        co_return std::nullopt;
    }
    setDownloading(media.id, true);
    // The failure is held back so that the mark is cleared on success and failure alike before it
    // is thrown again.
    std::exception_ptr failure;
    QString path;
    try {
        ChatMedia wanted = media;
        if (refreshLinks) {
            const ChatMessage fresh = co_await m_lifetime.guard(m_ensureFreshMediaLinks(message));
            const auto same = std::find_if(fresh.media.begin(), fresh.media.end(), [&](const ChatMedia& item) { return item.id == media.id; });
            // If the refreshed message no longer holds this attachment, the one passed in is
            // fetched with the links it has.
            if (same != fresh.media.end()) {
                wanted = *same;
            }
        }
        path = co_await m_lifetime.guard(m_store->fetchAttachment(wanted, m_roomToken));
    } catch (const LifetimeEnded&) {
        // Leaves without clearing the mark, since m_downloading belongs to the object whose
        // lifetime has ended.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    setDownloading(media.id, false);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return path;
}

QCoro::Task<std::optional<QString>> AttachmentDownloads::downloadOrReport(ChatMessage message, ChatMedia media) {
    try {
        co_return co_await m_lifetime.guard(downloadAttachment(std::move(message), std::move(media)));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        logFailure(u"chat media not downloaded"_s, failure);
        if (m_screen) {
            // Some failures have no text for the user; they are logged above and shown nowhere.
            if (const std::optional<QString> text = openFileErrorText(appLocalizationsOf(m_screen), failure)) {
                showSnackText(m_screen, *text);
            }
        }
    }
    co_return std::nullopt;
}

QCoro::Task<> AttachmentDownloads::openFileAttachment(ChatMessage message) {
    if (message.media.isEmpty()) {
        co_return;
    }
    const std::optional<QString> path = co_await m_lifetime.guard(downloadOrReport(message, message.media.first()));
    // None means that the download failed and was already reported, or that the same attachment is
    // still being fetched; neither needs a further message.
    if (!path) {
        co_return;
    }
    try {
        co_await m_lifetime.guard(openDownloadedFile(m_store, *path));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (const NoAppForFile&) {
        showSnackText(m_screen, localizedText(m_screen, u"No app on this phone opens this file"_s, u"Энэ файлыг нээх апп утсанд алга"_s));
    } catch (const BlockedFileError&) {
        showSnackText(m_screen, localizedText(m_screen, u"Programs and scripts are not opened"_s, u"Програм болон скриптийг нээхгүй"_s));
    } catch (...) {
        // The two expected failures have their own texts above; only this remaining case is
        // logged.
        logFailure(u"chat file not opened"_s, std::current_exception());
        showSnackText(m_screen, localizedText(m_screen, u"The file could not be opened"_s, u"Файлыг нээж чадсангүй"_s));
    }
}

} // namespace ravolin
