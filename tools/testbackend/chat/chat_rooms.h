#pragma once

#include "core/async/clock.h"
#include "server/backend_database.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace ravolin::testbackend {

class AccountStore;

// A message as the backend keeps it.
struct StoredChatMessage {
    qint64 roomId = 0;
    qint64 seq = 0;
    QString id;
    qint64 senderId = 0;
    QString clientId;
    // "TEXT" or "SYSTEM".
    QString kind;
    std::optional<QString> text;
    // The system event of a "SYSTEM" message; empty for a text message.
    QJsonObject system;
    bool deleted = false;
    QString createdAt;
    std::optional<QString> deletedAt;
    // The attachment objects, with links made when the message was read.
    QJsonArray media;
    // The preview of the answered message, or null.
    QJsonValue replyTo = QJsonValue(QJsonValue::Null);
    QList<qint64> mentions;

    // The API form of a message (without its room id).
    QJsonObject toJson() const;
    // The socket event of a new message: the API form with "type" and "roomId".
    QJsonObject toEvent() const;
};

// A message to store: what a client sent, or what the server writes itself.
struct NewChatMessage {
    qint64 roomId = 0;
    qint64 senderId = 0;
    std::optional<QString> text;
    QString clientId;
    QJsonObject system;
    // {id, thumbId?} of each attachment, in order.
    QJsonArray mediaRefs;
    std::optional<QString> replyToId;
    QList<qint64> mentions;
    // Now unless given.
    std::optional<QDateTime> at;
};

// A member's read of a message: who, and when their read pointer passed it.
struct ChatRead {
    qint64 userId = 0;
    std::optional<QString> readAt;
};

// A message deleted for everyone: its id and the server's time text of the deletion.
struct DeletedChatMessage {
    QString id;
    QString deletedAt;
};

// Chat rooms, members, read pointers and messages in the backend's database. Each room
// numbers its messages 1, 2, 3, ... in the order they are stored.
class ChatRooms {
public:
    // Whether a user has a chat socket open now; the room form shows it as "online".
    using PresenceLookup = std::function<bool(qint64 userId)>;
    // The attachment object of a media id (and its thumbnail's), with fresh links.
    using MediaRenderer = std::function<QJsonObject(const QString& mediaId, const std::optional<QString>& thumbId)>;
    // {kind, name} of a media id, for reply previews.
    using MediaReference = std::function<QJsonObject(const QString& mediaId)>;

    // Whether blocker blocked blocked.
    using BlockLookup = std::function<bool(qint64 blocker, qint64 blocked)>;

    ChatRooms(BackendDatabase& database, AccountStore& accounts, Clock& clock);

    void setMedia(MediaRenderer render, MediaReference reference);
    // Blocks reach the direct rooms: each of the two sees who blocked whom, and nothing is
    // sent there.
    void setBlocks(BlockLookup blocked) { m_blocked = std::move(blocked); }
    // Whether either of the two blocked the other.
    bool isBlockedBetween(qint64 firstUserId, qint64 secondUserId);
    // A direct room one of whose two people blocked the other.
    bool isBlockedRoom(qint64 roomId);

    // The direct room of the two users, made when they have none.
    qint64 directRoom(qint64 firstUserId, qint64 secondUserId);
    // A new group: the owner first, then the members.
    qint64 createGroup(const QString& name, qint64 ownerId, const QList<qint64>& memberIds);

    bool exists(qint64 roomId);
    bool isGroup(qint64 roomId);
    // Whether an account of that id exists (closed ones included).
    bool isUser(qint64 userId);
    // Whether that account exists and has not been deleted: only such people start chats
    // or join groups.
    bool isReachableUser(qint64 userId);
    // A member who has not left.
    bool isMember(qint64 roomId, qint64 userId);
    // A member, or one who has left: they may read the history.
    bool hasMembership(qint64 roomId, qint64 userId);
    // The members who have not left, in the order they joined.
    QList<qint64> memberIds(qint64 roomId);
    // "OWNER", "ADMIN" or "MEMBER" of a member who has not left; none otherwise.
    std::optional<QString> roleOf(qint64 roomId, qint64 userId);
    // The rooms of the user (groups they left included), most recently active first.
    QList<qint64> roomIdsOf(qint64 userId);
    // The users who share a direct room with the user.
    QList<qint64> directPeersOf(qint64 userId);

    // Stores a message under the room's next seq, written now unless at is given; its
    // sender has read it.
    StoredChatMessage addMessage(qint64 roomId, qint64 senderId, const std::optional<QString>& text, const QString& clientId,
                                 const QJsonObject& system = {}, const std::optional<QDateTime>& at = std::nullopt);
    StoredChatMessage addMessage(const NewChatMessage& message);
    // Stores the messages of one room in order under its next seqs, moving no read
    // pointer and reading nothing back: the bulk form for seeding (in a transaction of
    // the caller's, which makes it fast).
    void addHistory(qint64 roomId, const QList<NewChatMessage>& messages);
    std::optional<StoredChatMessage> messageById(qint64 roomId, const QString& messageId);
    // The message a sender already stored under that client id (a repeated send).
    std::optional<StoredChatMessage> messageByClientId(qint64 roomId, qint64 senderId, const QString& clientId);
    QList<StoredChatMessage> messagesAfter(qint64 roomId, qint64 afterSeq, int limit);
    // The newest limit messages below beforeSeq, in ascending seq.
    QList<StoredChatMessage> messagesBefore(qint64 roomId, qint64 beforeSeq, int limit);
    // Every message of the room, in ascending seq.
    QList<StoredChatMessage> allMessages(qint64 roomId);
    // Deletions from since on (since itself included), in the order they happened. No two
    // deletions of a room share a time, so a full page always ends later than it began.
    QList<DeletedChatMessage> deletedSince(qint64 roomId, const QString& since, int limit);
    // Deletes the message for everyone; none when the room has no such message.
    std::optional<DeletedChatMessage> deleteMessage(qint64 roomId, const QString& messageId);
    // The members other than the sender who have read the message.
    QList<ChatRead> readsOf(qint64 roomId, const StoredChatMessage& message);

    // Group changes.
    void setName(qint64 roomId, const QString& name);
    // None removes the photo.
    void setAvatar(qint64 roomId, const std::optional<QString>& mediaId);
    // Adds the users as members (a user who had left joins again).
    void addMembers(qint64 roomId, const QList<qint64>& userIds);
    // The member leaves the group (also when removed by an admin).
    void removeMember(qint64 roomId, qint64 userId);
    void setRole(qint64 roomId, qint64 userId, const QString& role);
    // The user's mute end: "forever", a time text, or none.
    void setMutedUntil(qint64 roomId, qint64 userId, const std::optional<QString>& until);

    qint64 lastSeq(qint64 roomId);
    // Moves the user's read pointer up to seq (never past the last message, never down);
    // answers the pointer.
    qint64 raiseRead(qint64 roomId, qint64 userId, qint64 seq);
    // Every member has read up to here.
    qint64 allReadSeq(qint64 roomId);
    void markAllRead(qint64 userId);

    // The API form of the room as viewer sees it.
    QJsonObject roomJson(qint64 roomId, qint64 viewerId, const PresenceLookup& online);

private:
    QString now() const;
    void insertMessage(const NewChatMessage& message, qint64 seq);
    StoredChatMessage readMessage(const BackendDatabase::Row& row);
    QList<StoredChatMessage> readMessages(const std::vector<BackendDatabase::Row>& rows);
    qint64 readSeq(qint64 roomId, qint64 userId);
    std::optional<StoredChatMessage> lastMessage(qint64 roomId);
    QJsonObject personJson(qint64 userId, const PresenceLookup& online);

    BackendDatabase& m_db;
    AccountStore& m_accounts;
    Clock& m_clock;
    MediaRenderer m_renderMedia;
    MediaReference m_mediaReference;
    BlockLookup m_blocked;
};

} // namespace ravolin::testbackend
