#pragma once

#include "features/chat/data/chat_message.h"
#include "features/chat/data/chat_room.h"

#include <QDateTime>
#include <QStringList>
#include <optional>
#include <vector>

namespace ravolin {

class AppLocalizations;

// The answered message as a bubble quotes it.
struct QuotedReply {
    QString messageId;
    // Empty when the answered message names no sender.
    QString senderName;
    // Its text, or the summary of its attachments.
    QString text;
    bool deleted = false;

    bool operator==(const QuotedReply&) const = default;
};

// One item of a room's message list: a bubble or a system line, with the day separator
// above it when it starts a day. Everything the list paints is worked out here, so that a
// row equal to the one shown needs no new layout.
struct MessageRow {
    enum class Kind { bubble, systemLine };

    // The message's client id; unique in the list.
    QString rowKey;
    Kind kind = Kind::bubble;
    ChatMessage message;
    std::optional<QString> daySeparator;
    QString systemText;

    bool mine = false;
    // Mine, sent, and the peer's read pointer has reached it.
    bool read = false;
    // A group room and not mine: the bubble leaves room for the sender's avatar.
    bool showAvatarColumn = false;
    // The first message of a run by one sender in a group.
    std::optional<QString> senderName;
    std::optional<MediaLink> senderAvatar;
    std::optional<QuotedReply> quote;
    QStringList mentionNames;
    bool highlighted = false;
    // Pending with attachments not uploaded yet.
    bool uploading = false;
    // The row can be swiped to answer it.
    bool canReply = false;
    // "HH:mm" of the time the message shows at.
    QString timeText;

    const QString& key() const { return rowKey; }
    bool operator==(const MessageRow&) const = default;
};

// Whether the message can be answered: sent, not deleted, not a system message, in a room
// the user can still write in.
bool canReplyTo(const ChatRoom& room, const ChatMessage& message);

// The rows of the loaded messages (oldest first), in the same order.
std::vector<MessageRow> buildMessageRows(const AppLocalizations& texts, const ChatRoom& room,
                                         const QList<ChatMessage>& messages, qint64 myId, const QDateTime& now,
                                         const std::optional<QString>& highlightedClientId = std::nullopt);

} // namespace ravolin
