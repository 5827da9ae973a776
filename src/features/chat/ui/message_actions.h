#pragma once

#include "core/async/cancel_token.h"
#include "core/async/clock.h"
#include "core/async/lifetime.h"
#include "core/ui/image_source.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/data/message_read.h"
#include "features/chat/records/chat_message.h"
#include "features/chat/ui/attachment_downloads.h"
#include "features/media/gallery_saver.h"
#include "features/media/media_viewer_screen.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace ravolin {

// What the room's message operations ask of the chat repository.
struct ChatMessageOps {
    std::function<QCoro::Task<QList<MessageRead>>(qint64 roomId, QString messageId, CancelToken token)> fetchMessageReads;
    std::function<QCoro::Task<>(qint64 roomId, QString messageId, CancelToken token)> deleteMessage;
    std::function<QCoro::Task<>(QString clientId)> retryMessage;
    std::function<QCoro::Task<>(QString clientId)> discardMessage;
    std::function<QCoro::Task<ChatMessage>(ChatMessage message)> ensureFreshMediaLinks;
    std::function<QCoro::Task<std::optional<ChatMessage>>(ChatMessage message)> refreshMediaLinksThrottled;
};

// What the message operations ask of the room screen around them.
struct MessageActionsHost {
    std::function<void(const ChatMessage& message)> startReply;
    // Opens the report sheet about userId, narrowed to the message.
    std::function<QCoro::Task<>(ChatRoom room, QString messageId, qint64 userId)> report;
    // Pauses voice playback and interrupts a recording.
    std::function<void()> stopMedia;
    // Shows a full-screen page above the room; the page closes itself.
    std::function<void(QWidget* page)> pushFullScreen;
    // The shown name of a user of the room.
    std::function<QString(const ChatRoom& room, qint64 userId)> memberName;
    // A read time as the room shows times.
    std::function<QString(const Timestamp& time)> formatTime;
};

// Opens the full-screen viewer of message's photos and videos at index (clamped), with
// fresh links; nothing when the message has none.
QCoro::Task<> openChatMediaViewer(QWidget* context, ChatMessageOps ops, std::shared_ptr<CachedImageLoader> images,
                                  ChatVideoViewBuilder videoBuilder, std::function<void(QWidget*)> pushFullScreen, ChatMessage message,
                                  int index);

// What the user can do with one message of the chat room: the actions sheet (right
// click, the context-menu key or a long press), the read-by sheet, deleting for
// everyone, the failed message sheet, saving photos and videos, and the media viewer.
// Owned by the room screen; everything it started ends with it.
class MessageActions final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        ChatMessageOps ops;
        AttachmentDownloads* downloads = nullptr;
        std::shared_ptr<GallerySaver> gallery;
        std::shared_ptr<CachedImageLoader> images;
        ChatVideoViewBuilder videoBuilder;
        std::shared_ptr<Clock> clock;
        CancelToken roomToken;
        qint64 myId = 0;
        MessageActionsHost host;
    };

    MessageActions(QWidget* screen, Parts parts);

    QCoro::Task<> openMessageActions(ChatRoom room, ChatMessage message);
    QCoro::Task<> showReadBy(ChatRoom room, ChatMessage message);
    QCoro::Task<> confirmDeleteForEveryone(ChatRoom room, ChatMessage message);
    QCoro::Task<> showFailedMessageSheet(ChatMessage message);
    QCoro::Task<> openMediaAt(ChatMessage message, int index);
    // Saves every photo and video of message, one after the other, and says how it went.
    QCoro::Task<> saveMessageMediaToGallery(ChatMessage message);

private:
    QPointer<QWidget> m_screen;
    Parts m_parts;
    Lifetime m_lifetime;
};

} // namespace ravolin
