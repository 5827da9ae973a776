/*
 * Builds chat messages from server JSON, derives changed copies of them and makes the frame that
 * sends an unsent one. Received messages carry their attachments in media, while unsent ones carry
 * them in outboxMedia, and each method here works on one of the two lists. For sending,
 * isReadyToSend must hold before the real frame is built; the probe frame can be built earlier to
 * measure the size. The methods that replace media return a copy and leave the message itself
 * unchanged.
 */
#include "features/chat/records/chat_message.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"

#include <QHash>

namespace ravolin {

using namespace Qt::StringLiterals;

template <typename Object>
ChatMessage ChatMessage::fromJson(const Object& json, qint64 roomId) {
    const JsonObjectReader in(json);
    ChatMessage message;
    message.id = in.requiredString("id"_L1);
    // The room comes from the caller and is not read from the JSON.
    message.roomId = roomId;
    message.seq = in.requiredInt("seq"_L1);
    message.senderId = in.requiredInt("senderId"_L1);
    message.clientId = in.requiredString("clientId"_L1);
    message.kind = messageKindFromWire(in.value("kind"_L1));
    message.system = SystemEvent::fromJsonOrNull(in.value("system"_L1));
    message.text = in.optionalString("text"_L1);
    message.media = ChatMedia::listFromJson(in.listOrEmpty("media"_L1));
    message.replyTo = ReplyPreview::fromJsonOrNull(in.value("replyTo"_L1));
    const auto mentions = in.listOrEmpty("mentions"_L1);
    message.mentions.reserve(mentions.size());
    for (const auto& mention : mentions) {
        message.mentions << jsonToInt(mention, "mentions"_L1);
    }
    message.deleted = in.flag("deleted"_L1);
    message.createdAt = in.requiredTime("createdAt"_L1);
    // Whatever comes from the server counts as sent, and outboxMedia stays empty.
    message.status = MessageStatus::sent;
    return message;
}

// The readers of both JSON views: socket frames, and page bodies read from their bytes.
template ChatMessage ChatMessage::fromJson(const QJsonObject&, qint64);
template ChatMessage ChatMessage::fromJson(const JsonTapeObject&, qint64);

ChatMessage ChatMessage::withMedia(QList<ChatMedia> fresh) const {
    ChatMessage copy = *this;
    copy.media = std::move(fresh);
    return copy;
}

// Replaces by id and keeps the order and the number of attachments: media a, b with fresh b, c
// gives the old a and the new b, and c is ignored.
ChatMessage ChatMessage::withFreshMedia(const QList<ChatMedia>& fresh) const {
    QHash<QString, const ChatMedia*> byId;
    for (const ChatMedia& item : fresh) {
        // The pointers refer to elements of the caller's list, which outlives this map. If an id
        // occurs twice, the later element wins.
        byId.insert(item.id, &item);
    }
    // Works on a copy of the list; the non-const loop below detaches it from the shared data, so
    // this message keeps its old links.
    QList<ChatMedia> media = this->media;
    for (ChatMedia& item : media) {
        // A missing id gives a null pointer, and that attachment stays as it is.
        if (const ChatMedia* replacement = byId.value(item.id)) {
            item = *replacement;
        }
    }
    return withMedia(std::move(media));
}

QList<ChatMedia> ChatMessage::visualMedia() const {
    QList<ChatMedia> visual;
    for (const ChatMedia& item : media) {
        if (item.kind == ChatMediaKind::image || item.kind == ChatMediaKind::video) {
            visual << item;
        }
    }
    return visual;
}

bool ChatMessage::isReadyToSend() const {
    return std::all_of(outboxMedia.begin(), outboxMedia.end(), [](const OutboxMedia& item) { return item.isUploaded(); });
}

// Outside the probe, an attachment without a media id would be written with an empty id, so
// isReadyToSend has to be true first.
QJsonObject ChatMessage::toSendFrame(bool probe) const {
    // The longest id the server hands out, standing in for ids not known yet.
    static const QString zeroId = u"00000000-0000-0000-0000-000000000000"_s;
    QJsonObject frame{{u"type"_s, u"send"_s}, {u"clientId"_s, clientId}, {u"roomId"_s, roomId}};
    // Attachments without text leave the key out, whereas a message with neither carries an
    // explicit null.
    if (outboxMedia.isEmpty() || text) {
        frame.insert(u"text"_s, text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null));
    }
    if (!outboxMedia.isEmpty()) {
        QJsonArray media;
        for (const OutboxMedia& item : outboxMedia) {
            QJsonObject entry{{u"id"_s, probe ? zeroId : item.mediaId.value_or(QString())}};
            // The probe goes by the local thumbnail file because its id may not exist yet; the
            // real frame goes by the id. Once isUploaded holds, both give the key to the same
            // attachments.
            if (probe ? item.file.thumbPath.has_value() : item.thumbId.has_value()) {
                entry.insert(u"thumbId"_s, probe ? zeroId : *item.thumbId);
            }
            media.append(entry);
        }
        frame.insert(u"media"_s, media);
    }
    if (replyTo) {
        frame.insert(u"replyToId"_s, replyTo->id);
    }
    if (!mentions.isEmpty()) {
        QJsonArray ids;
        for (const qint64 id : mentions) {
            ids.append(id);
        }
        frame.insert(u"mentions"_s, ids);
    }
    return frame;
}

// Attachments expiring at 10:30, 10:05 and 11:00 give 10:05. Only media is searched, so files
// waiting in outboxMedia do not count.
std::optional<Timestamp> ChatMessage::earliestMediaExpiry() const {
    std::optional<Timestamp> earliest;
    for (const ChatMedia& item : media) {
        if (!earliest || item.expiresAt < *earliest) {
            earliest = item.expiresAt;
        }
    }
    return earliest;
}

QString ChatMessage::toString() const {
    return RecordText("ChatMessage"_L1)
        .field("id"_L1, id)
        .field("roomId"_L1, roomId)
        .field("seq"_L1, seq)
        .field("senderId"_L1, senderId)
        .field("clientId"_L1, clientId)
        .field("kind"_L1, kind)
        .field("system"_L1, system)
        .field("text"_L1, text)
        .field("replyTo"_L1, replyTo)
        .field("mentions"_L1, mentions)
        .field("media"_L1, media)
        .field("outboxMedia"_L1, outboxMedia)
        .field("deleted"_L1, deleted)
        .field("createdAt"_L1, createdAt)
        .field("status"_L1, status)
        .text();
}

} // namespace ravolin
