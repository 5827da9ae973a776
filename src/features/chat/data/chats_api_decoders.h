#pragma once

#include "core/json/timestamp.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/data/message_read.h"
#include "features/chat/records/chat_media.h"
#include "features/chat/records/chat_message.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace ravolin {

// Readers of the chats API's response bodies. Each fails with FormatError when the body
// does not have its shape; the API client's decoding step turns that into its own error.

// {"rooms": [room, ...]}
QList<ChatRoom> decodeChatRooms(const QJsonObject& body, const Timestamp& now);
// The same read straight from the body's UTF-8 text (a list of many rooms read once).
QList<ChatRoom> decodeChatRooms(QByteArrayView body, const Timestamp& now);
// {"room": room}
ChatRoom decodeChatRoom(const QJsonObject& body, const Timestamp& now);
// {"messages": [message, ...]}, the messages of roomId.
QList<ChatMessage> decodeChatMessages(const QJsonObject& body, qint64 roomId);
// The same read straight from the body's UTF-8 text (a page of many messages read once,
// without a Qt document between).
QList<ChatMessage> decodeChatMessages(QByteArrayView body, qint64 roomId);
// {"messages": [{"id", "deletedAt"}, ...]}
QList<DeletedMessageRef> decodeDeletedMessages(const QJsonObject& body);
// {"reads": [{"userId", "readAt"}, ...]}
QList<MessageRead> decodeMessageReads(const QJsonObject& body);
// {"media": [attachment, ...]}
QList<ChatMedia> decodeMediaLinks(const QJsonObject& body);
// {"mutedUntil": text or null}
std::optional<QString> decodeMutedUntil(const QJsonObject& body);

} // namespace ravolin
