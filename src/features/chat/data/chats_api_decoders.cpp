/*
 * Turns response bodies into chat records, either from a parsed QJsonObject or straight from UTF-8
 * text through a JsonTape. The list decoders share readList, which checks the outer shape and
 * leaves each element to the record's own reader. An exception from one element leaves the whole
 * call, so a caller gets a complete list or none at all.
 */
#include "features/chat/data/chats_api_decoders.h"

#include "core/util/error.h"
#include "core/json/json_object_reader.h"

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The list under key, each element read as an object; a missing key or null fails.
// Object is QJsonObject or JsonTapeObject.
template <typename Object, typename Read>
auto readList(const Object& body, QLatin1StringView key, Read read) {
    const auto list = body.value(key);
    // QJsonObject gives an undefined value for a missing key, so a missing key, a null and a value
    // of another type all end in this one error. An empty list passes and gives an empty result.
    if (!list.isArray()) {
        throw FormatError(QStringLiteral("not a list: ") + key);
    }
    // The element type follows from what read returns for an Object, so the same code builds lists
    // of rooms, messages, reads and the rest.
    QList<std::invoke_result_t<Read, Object>> records;
    const auto elements = list.toArray();
    records.reserve(elements.size());
    for (const auto& element : elements) {
        records << read(jsonToObject(element, key));
    }
    return records;
}

// The body's text read as one object; fails on any other text.
JsonTapeObject tapeObject(const JsonTape& tape) {
    return jsonToObject(tape.root(), "body"_L1);
}

} // namespace

QList<ChatRoom> decodeChatRooms(const QJsonObject& body, const Timestamp& now) {
    return readList(body, "rooms"_L1, [&](const QJsonObject& room) { return ChatRoom::fromApiJson(room, now); });
}

QList<ChatRoom> decodeChatRooms(QByteArrayView body, const Timestamp& now) {
    // The tape is a named local so that it outlives the objects read from it, up to the end of
    // readList.
    const JsonTape tape = JsonTape::parse(body);
    return readList(tapeObject(tape), "rooms"_L1, [&](const JsonTapeObject& room) { return ChatRoom::fromApiJson(room, now); });
}

ChatRoom decodeChatRoom(const QJsonObject& body, const Timestamp& now) {
    return ChatRoom::fromApiJson(JsonObjectReader(body).requiredObject("room"_L1), now);
}

QList<ChatMessage> decodeChatMessages(const QJsonObject& body, qint64 roomId) {
    return readList(body, "messages"_L1,
                    [&](const QJsonObject& message) { return ChatMessage::fromJson(message, roomId); });
}

// Must accept the same shape as the QJsonObject overload above; a change to the key or the record
// reader belongs in both.
QList<ChatMessage> decodeChatMessages(QByteArrayView body, qint64 roomId) {
    const JsonTape tape = JsonTape::parse(body);
    return readList(tapeObject(tape), "messages"_L1,
                    [&](const JsonTapeObject& message) { return ChatMessage::fromJson(message, roomId); });
}

QList<DeletedMessageRef> decodeDeletedMessages(const QJsonObject& body) {
    return readList(body, "messages"_L1, [](const QJsonObject& entry) { return DeletedMessageRef::fromJson(entry); });
}

QList<MessageRead> decodeMessageReads(const QJsonObject& body) {
    return readList(body, "reads"_L1, [](const QJsonObject& entry) { return MessageRead::fromJson(entry); });
}

QList<ChatMedia> decodeMediaLinks(const QJsonObject& body) {
    return readList(body, "media"_L1, [](const QJsonObject& entry) { return ChatMedia::fromJson(entry); });
}

std::optional<QString> decodeMutedUntil(const QJsonObject& body) {
    // Checked first so that a malformed answer is not taken for an unmuted room: {"mutedUntil":
    // null} gives none, while {} fails.
    if (!body.contains("mutedUntil"_L1)) {
        throw FormatError(QStringLiteral("missing key: mutedUntil"));
    }
    return JsonObjectReader(body).optionalString("mutedUntil"_L1);
}

} // namespace ravolin
