#pragma once

#include "features/chat/records/chat_media.h"
#include "features/chat/records/outbox_media.h"
#include "features/chat/records/reply_preview.h"
#include "features/chat/records/system_event.h"

namespace ravolin {

// A chat message: sent (with the server's id and sequence number) or waiting in the
// outbox (pending or failed, with its local files).
struct ChatMessage {
    // The server's id; none while pending.
    std::optional<QString> id;
    qint64 roomId = 0;
    // The room's sequence number; none until the server confirms the message.
    std::optional<qint64> seq;
    qint64 senderId = 0;
    // The UUID that the sending device made.
    QString clientId;
    MessageKind kind = MessageKind::text;
    std::optional<SystemEvent> system;
    std::optional<QString> text;
    std::optional<ReplyPreview> replyTo;
    QList<qint64> mentions;
    // Attachments of a sent message.
    QList<ChatMedia> media;
    // Attachments of a pending or failed message.
    QList<OutboxMedia> outboxMedia;
    bool deleted = false;
    Timestamp createdAt;
    MessageStatus status = MessageStatus::sent;

    // A message of a page or of a socket event, for the given room; status sent. Object
    // is QJsonObject or JsonTapeObject.
    template <typename Object>
    static ChatMessage fromJson(const Object& json, qint64 roomId);

    // The same message with its attachment list replaced.
    ChatMessage withMedia(QList<ChatMedia> fresh) const;
    // The same message whose attachments are replaced, by id, by the fresh ones given;
    // an attachment without a fresh one keeps its link.
    ChatMessage withFreshMedia(const QList<ChatMedia>& fresh) const;
    // The image and video attachments, in order.
    QList<ChatMedia> visualMedia() const;
    // The earliest expiry over the attachments; none without attachments.
    std::optional<Timestamp> earliestMediaExpiry() const;

    // Every file of an unsent message is uploaded; true without attachments.
    bool isReadyToSend() const;
    // The "send" frame of an unsent message. The probe puts the zero UUID in place of
    // every media and thumbnail id (a thumbnail id wherever there is a thumbnail), so
    // that its size is the frame's size once the files are up.
    QJsonObject toSendFrame(bool probe = false) const;

    QString toString() const;
    bool operator==(const ChatMessage&) const = default;
};

} // namespace ravolin
