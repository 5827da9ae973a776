#pragma once

#include "core/async/cancel_token.h"
#include "core/async/lifetime.h"
#include "core/util/error.h"
#include "features/chat/records/chat_message.h"
#include "features/media/chat_files_store.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

// No application opened a downloaded file.
class NoAppForFile : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("NoAppForFile"); }
};

// Opens a downloaded file with the system: a blocked name fails with BlockedFileError
// before anything is asked; a file no application took fails with NoAppForFile.
QCoro::Task<> openDownloadedFile(std::shared_ptr<ChatFilesStore> store, QString path);

// The chat room's downloads of received attachments into the chat files store: one at a
// time per attachment, cancelled with the room. The bubbles read which attachments are
// downloading. Owned by the room screen; its work ends with it.
class AttachmentDownloads final : public QObject {
    Q_OBJECT
public:
    using FreshLinks = std::function<QCoro::Task<ChatMessage>(ChatMessage message)>;

    AttachmentDownloads(QWidget* screen, std::shared_ptr<ChatFilesStore> store, FreshLinks ensureFreshMediaLinks, CancelToken roomToken);

    bool isDownloading(const QString& mediaId) const { return m_downloading.contains(mediaId); }
    const QSet<QString>& downloading() const { return m_downloading; }

    // The local path of media, fetched with fresh links when refreshLinks; none when
    // that attachment is already being fetched. Fails with the download's failure.
    QCoro::Task<std::optional<QString>> downloadAttachment(ChatMessage message, ChatMedia media, bool refreshLinks = true);
    // downloadAttachment that shows its failure in a snack bar and gives none then.
    QCoro::Task<std::optional<QString>> downloadOrReport(ChatMessage message, ChatMedia media);
    // The bubble's open action: downloads the message's first attachment and opens it.
    QCoro::Task<> openFileAttachment(ChatMessage message);

signals:
    void downloadingChanged();

private:
    void setDownloading(const QString& mediaId, bool on);

    QPointer<QWidget> m_screen;
    std::shared_ptr<ChatFilesStore> m_store;
    FreshLinks m_ensureFreshMediaLinks;
    CancelToken m_roomToken;
    QSet<QString> m_downloading;
    Lifetime m_lifetime;
};

} // namespace ravolin
