#pragma once

#include "features/chat/records/reply_media_ref.h"

#include <QJsonValue>

namespace ravolin {

struct ChatMessage;

// The answered message, as a reply keeps it.
struct ReplyPreview {
    QString id;
    std::optional<qint64> senderId;
    std::optional<QString> text;
    QList<ReplyMediaRef> media;
    bool deleted = false;

    // The preview of a sent message: its id, sender, text, attachments and deleted flag.
    static ReplyPreview fromMessage(const ChatMessage& message);
    template <typename Object>
    static ReplyPreview fromJson(const Object& json);
    // An object gives the preview; null or a missing value gives none; anything else fails.
    template <typename Value>
    static std::optional<ReplyPreview> fromJsonOrNull(const Value& json);
    // "id" always comes first, so every reply to a message begins with the same text
    // (replyJsonPrefix), which the store matches to find the replies of a message.
    void toJson(JsonWriter& writer) const;
    QString toString() const;

    bool operator==(const ReplyPreview&) const = default;
};

// The text that the stored JSON of every reply to the message begins with:
// {"id":"<id>", with the id written as toJson writes it.
QString replyJsonPrefix(const QString& messageId);

} // namespace ravolin
