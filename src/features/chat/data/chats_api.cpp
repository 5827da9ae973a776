/*
 * Sends the chat requests through the shared ApiClient and turns the answers into records. A call
 * that returns records builds its path, mostly from roomPath, awaits the client, then decodes the
 * body inside a lambda handed to decodeOrFail, so that a decoding failure carries that endpoint's
 * label. The operations that change or open a room end in roomOf, which reads the room the server
 * sends back. The object keeps no state of its own between calls beyond the client and the clock.
 * The coroutines take texts and lists by value, because a reference could dangle once they
 * suspend.
 */
#include "features/chat/data/chats_api.h"

#include "core/net/path_segment.h"
#include "features/chat/data/chats_api_decoders.h"

#include <QJsonArray>

namespace ravolin {

ChatsApi::ChatsApi(std::shared_ptr<ApiClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client)), m_clock(std::move(clock)) {}

// Room 42 gives "/v1/chats/42". Callers append their part with its own leading slash, so the
// result must not end in one.
QString ChatsApi::roomPath(qint64 roomId) {
    return QStringLiteral("/v1/chats/") + QString::number(roomId);
}

QCoro::Task<QList<ChatRoom>> ChatsApi::fetchRooms() {
    const QByteArray body = co_await m_client->getText(QStringLiteral("/v1/chats"));
    // The clock is read after the await, so now is the time the answer arrived and not the time
    // the request left.
    const Timestamp now = Timestamp::fromDateTime(m_clock->now());
    co_return decodeOrFail(QStringLiteral("chats"), [&] { return decodeChatRooms(QByteArrayView(body), now); });
}

QCoro::Task<ChatRoom> ChatsApi::fetchRoom(qint64 roomId) {
    const QJsonObject body = co_await m_client->get(roomPath(roomId));
    const Timestamp now = Timestamp::fromDateTime(m_clock->now());
    co_return decodeOrFail(QStringLiteral("chat"), [&] { return decodeChatRoom(body, now); });
}

// Takes the body as raw text, which selects the decoder overload that reads a page without
// building a QJsonObject. The room id goes to the decoder as well, which hands it to each message
// it reads.
QCoro::Task<QList<ChatMessage>> ChatsApi::fetchMessages(qint64 roomId, QVariantMap query) {
    const QByteArray body = co_await m_client->getText(roomPath(roomId) + QStringLiteral("/messages"), std::move(query));
    co_return decodeOrFail(QStringLiteral("messages"), [&] { return decodeChatMessages(QByteArrayView(body), roomId); });
}

// For seq 120 this asks for beforeSeq=120 and limit=50. It makes one request; going further back
// takes another call with a lower seq.
QCoro::Task<QList<ChatMessage>> ChatsApi::fetchMessagesBefore(qint64 roomId, qint64 seq) {
    co_return co_await fetchMessages(roomId, {{QStringLiteral("beforeSeq"), seq}, {QStringLiteral("limit"), kHistoryPage}});
}

// Uses the same "/messages" path as fetchMessages; the deletedSince parameter is what sets the
// request apart, and the entries are read as id and deletion time instead of whole messages. One
// page is fetched per call, so a caller that gets 200 entries has to reckon with more.
QCoro::Task<QList<DeletedMessageRef>> ChatsApi::fetchDeletedMessages(qint64 roomId, QString since) {
    const QJsonObject body = co_await m_client->get(
        roomPath(roomId) + QStringLiteral("/messages"),
        {{QStringLiteral("deletedSince"), since}, {QStringLiteral("limit"), kCatchUpPage}});
    co_return decodeOrFail(QStringLiteral("deleted messages"), [&] { return decodeDeletedMessages(body); });
}

// The answer's body is dropped; the task finishing without an exception is the only sign of
// success.
QCoro::Task<> ChatsApi::markAllRead() {
    co_await m_client->post(QStringLiteral("/v1/chats/read-all"));
}

namespace {

// Keeps the order and any duplicates; an empty list gives an empty JSON array, not a missing
// value.
QJsonArray idList(const QList<qint64>& ids) {
    QJsonArray list;
    for (const qint64 id : ids) {
        list.append(id);
    }
    return list;
}

// Brings its own leading slash, so "/members" and user 7 join to "/members/7".
QString userPath(qint64 userId) {
    return QStringLiteral("/") + QString::number(userId);
}

// A message id is text, unlike the numeric room and user ids, so it goes through pathSegment
// before it becomes part of a path.
QString messagePath(const QString& messageId) {
    return QStringLiteral("/messages/") + pathSegment(messageId);
}

} // namespace

// A plain function and not a coroutine, so it can take references: it finishes before the calling
// coroutine's body goes away. Callers use it after their await, which makes now the time of the
// answer here too.
ChatRoom ChatsApi::roomOf(const QString& label, const QJsonObject& body) const {
    const Timestamp now = Timestamp::fromDateTime(m_clock->now());
    return decodeOrFail(label, [&] { return decodeChatRoom(body, now); });
}

// The ids travel in the request body, so they need no path escaping, and one request covers
// several attachments.
QCoro::Task<QList<ChatMedia>> ChatsApi::fetchMediaLinks(qint64 roomId, QList<QString> mediaIds) {
    const QJsonObject body = co_await m_client->post(roomPath(roomId) + QStringLiteral("/media-urls"),
                                                     QJsonObject{{QStringLiteral("ids"), QJsonArray::fromStringList(mediaIds)}});
    co_return decodeOrFail(QStringLiteral("media links"), [&] { return decodeMediaLinks(body); });
}

// The token is optional only here among the room operations; without one the request is sent with
// no way for the caller to cancel it through a token.
QCoro::Task<ChatRoom> ChatsApi::openDirect(qint64 userId, std::optional<CancelToken> cancelToken) {
    const QJsonObject body = co_await m_client->post(QStringLiteral("/v1/chats/direct"), QJsonObject{{QStringLiteral("userId"), userId}},
                                                     {}, std::move(cancelToken));
    co_return roomOf(QStringLiteral("open chat"), body);
}

QCoro::Task<ChatRoom> ChatsApi::createGroup(QString name, QList<qint64> memberIds, std::optional<QString> avatarId,
                                            CancelToken cancelToken) {
    QJsonObject request{{QStringLiteral("name"), name}, {QStringLiteral("memberIds"), idList(memberIds)}};
    // Without a photo the key is left out altogether, unlike in setGroupAvatar, where a null is
    // sent because it has a meaning of its own.
    if (avatarId) {
        request.insert(QStringLiteral("avatarId"), *avatarId);
    }
    const QJsonObject body = co_await m_client->post(QStringLiteral("/v1/chats/groups"), request, {}, std::move(cancelToken));
    co_return roomOf(QStringLiteral("new group"), body);
}

// The name is sent as given, without trimming or a length check, so any such rule has to be
// applied before the call.
QCoro::Task<ChatRoom> ChatsApi::renameGroup(qint64 roomId, QString name, CancelToken cancelToken) {
    const QJsonObject body = co_await m_client->patch(roomPath(roomId), std::move(cancelToken), QJsonObject{{QStringLiteral("name"), name}});
    co_return roomOf(QStringLiteral("group"), body);
}

// The key is sent in both cases: an id sets the photo and an explicit null removes it. Leaving the
// key out for none would send an empty object, which does not ask for a removal.
QCoro::Task<ChatRoom> ChatsApi::setGroupAvatar(qint64 roomId, std::optional<QString> avatarId, CancelToken cancelToken) {
    const QJsonObject body = co_await m_client->patch(
        roomPath(roomId), std::move(cancelToken),
        QJsonObject{{QStringLiteral("avatarId"), avatarId ? QJsonValue(*avatarId) : QJsonValue(QJsonValue::Null)}});
    co_return roomOf(QStringLiteral("group"), body);
}

QCoro::Task<ChatRoom> ChatsApi::addMembers(qint64 roomId, QList<qint64> userIds, CancelToken cancelToken) {
    const QJsonObject body = co_await m_client->post(roomPath(roomId) + QStringLiteral("/members"),
                                                     QJsonObject{{QStringLiteral("userIds"), idList(userIds)}}, {},
                                                     std::move(cancelToken));
    co_return roomOf(QStringLiteral("group"), body);
}

// Removing user 7 from room 42 sends DELETE to "/v1/chats/42/members/7" without a body. The answer
// must still hold the room, or the call fails in decoding.
QCoro::Task<ChatRoom> ChatsApi::removeMember(qint64 roomId, qint64 userId, CancelToken cancelToken) {
    const QJsonObject body = co_await m_client->deleteResource(roomPath(roomId) + QStringLiteral("/members") + userPath(userId),
                                                               std::nullopt, std::move(cancelToken));
    co_return roomOf(QStringLiteral("group"), body);
}

// Both directions share one path and differ only in the HTTP method. The token is moved in both
// branches, which is fine because only one of them runs.
QCoro::Task<ChatRoom> ChatsApi::setAdmin(qint64 roomId, qint64 userId, bool grant, CancelToken cancelToken) {
    const QString path = roomPath(roomId) + QStringLiteral("/admins") + userPath(userId);
    const QJsonObject body = grant ? co_await m_client->put(path, std::nullopt, std::move(cancelToken))
                                   : co_await m_client->deleteResource(path, std::nullopt, std::move(cancelToken));
    co_return roomOf(QStringLiteral("group"), body);
}

// The answer is read as a room here too, so a reply without one fails the call even if the server
// has carried out the leave.
QCoro::Task<ChatRoom> ChatsApi::leaveGroup(qint64 roomId, CancelToken cancelToken) {
    const QJsonObject body = co_await m_client->post(roomPath(roomId) + QStringLiteral("/leave"), std::nullopt, {}, std::move(cancelToken));
    co_return roomOf(QStringLiteral("group"), body);
}

// Unmuting sends {"until": null}. The result is the end time from the answer, not an echo of
// until: "8h" goes out as a duration and the server's own text comes back.
QCoro::Task<std::optional<QString>> ChatsApi::setMute(qint64 roomId, std::optional<QString> until, CancelToken cancelToken) {
    const QJsonObject body = co_await m_client->put(
        roomPath(roomId) + QStringLiteral("/mute"),
        QJsonObject{{QStringLiteral("until"), until ? QJsonValue(*until) : QJsonValue(QJsonValue::Null)}}, std::move(cancelToken));
    co_return decodeOrFail(QStringLiteral("mute"), [&] { return decodeMutedUntil(body); });
}

// A POST to the message's "/delete" path and not an HTTP DELETE. The answer is not read, so
// nothing about the deleted message comes back to the caller.
QCoro::Task<> ChatsApi::deleteMessage(qint64 roomId, QString messageId, CancelToken cancelToken) {
    co_await m_client->post(roomPath(roomId) + messagePath(messageId) + QStringLiteral("/delete"), std::nullopt,
                            {}, std::move(cancelToken));
}

QCoro::Task<QList<MessageRead>> ChatsApi::fetchMessageReads(qint64 roomId, QString messageId, CancelToken cancelToken) {
    const QJsonObject body = co_await m_client->get(
        roomPath(roomId) + messagePath(messageId) + QStringLiteral("/reads"), {}, std::move(cancelToken));
    co_return decodeOrFail(QStringLiteral("reads"), [&] { return decodeMessageReads(body); });
}

} // namespace ravolin
