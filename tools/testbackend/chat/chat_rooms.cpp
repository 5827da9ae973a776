#include "chat/chat_rooms.h"

#include "server/backend_database.h"
#include "server/backend_request.h"
#include "users/account_store.h"

#include <QJsonArray>

namespace ravolin::testbackend {

namespace {

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS chat_rooms(
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  name TEXT,
  created_at TEXT NOT NULL,
  last_deleted_at TEXT);
CREATE TABLE IF NOT EXISTS chat_members(
  room_id INTEGER NOT NULL REFERENCES chat_rooms(id),
  user_id INTEGER NOT NULL,
  role TEXT NOT NULL,
  read_seq INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(room_id, user_id));
CREATE TABLE IF NOT EXISTS chat_messages(
  room_id INTEGER NOT NULL REFERENCES chat_rooms(id),
  seq INTEGER NOT NULL,
  id TEXT NOT NULL UNIQUE,
  sender_id INTEGER NOT NULL,
  client_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  text TEXT,
  system TEXT,
  deleted INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  deleted_at TEXT,
  PRIMARY KEY(room_id, seq));
CREATE INDEX IF NOT EXISTS chat_messages_client ON chat_messages(room_id, sender_id, client_id);
CREATE INDEX IF NOT EXISTS chat_messages_deleted ON chat_messages(room_id, deleted_at);
)sql";

const char* const kMessageColumns =
    "room_id, seq, id, sender_id, client_id, kind, text, system, deleted, created_at, deleted_at";

StoredChatMessage messageFromRow(const BackendDatabase::Row& row) {
    StoredChatMessage message;
    message.roomId = row.integer(0);
    message.seq = row.integer(1);
    message.id = row.text(2);
    message.senderId = row.integer(3);
    message.clientId = row.text(4);
    message.kind = row.text(5);
    if (!row.isNull(6)) {
        message.text = row.text(6);
    }
    if (!row.isNull(7)) {
        message.system = QJsonDocument::fromJson(row.text(7).toUtf8()).object();
    }
    message.deleted = row.integer(8) != 0;
    message.createdAt = row.text(9);
    if (!row.isNull(10)) {
        message.deletedAt = row.text(10);
    }
    return message;
}

QString select(const char* tail) {
    return QStringLiteral("SELECT %1 FROM chat_messages %2").arg(QLatin1StringView(kMessageColumns), QLatin1StringView(tail));
}

} // namespace

QJsonObject StoredChatMessage::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("seq"), seq},
        {QStringLiteral("senderId"), senderId},
        {QStringLiteral("clientId"), clientId},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("system"), system.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(system)},
        {QStringLiteral("text"), text && !deleted ? QJsonValue(*text) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("media"), QJsonArray()},
        {QStringLiteral("replyTo"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("mentions"), QJsonArray()},
        {QStringLiteral("deleted"), deleted},
        {QStringLiteral("createdAt"), createdAt},
    };
}

QJsonObject StoredChatMessage::toEvent() const {
    QJsonObject event = toJson();
    event.insert(QStringLiteral("type"), QStringLiteral("message"));
    event.insert(QStringLiteral("roomId"), roomId);
    return event;
}

ChatRooms::ChatRooms(BackendDatabase& database, AccountStore& accounts, Clock& clock)
    : m_db(database), m_accounts(accounts), m_clock(clock) {
    m_db.executeScript(kSchema);
}

QString ChatRooms::now() const {
    return m_clock.now().toUTC().toString(Qt::ISODateWithMs);
}

qint64 ChatRooms::directRoom(qint64 firstUserId, qint64 secondUserId) {
    const auto found = m_db.query(
        "SELECT r.id FROM chat_rooms r JOIN chat_members a ON a.room_id = r.id JOIN chat_members b ON b.room_id = r.id "
        "WHERE r.kind = 'DIRECT' AND a.user_id = ? AND b.user_id = ?",
        {firstUserId, secondUserId});
    if (!found.empty()) {
        return found.front().integer(0);
    }
    m_db.execute("INSERT INTO chat_rooms(kind, created_at) VALUES ('DIRECT', ?)", {now()});
    const qint64 roomId = m_db.lastInsertId();
    for (const qint64 userId : {firstUserId, secondUserId}) {
        m_db.execute("INSERT INTO chat_members(room_id, user_id, role) VALUES (?, ?, 'MEMBER')", {roomId, userId});
    }
    return roomId;
}

qint64 ChatRooms::createGroup(const QString& name, qint64 ownerId, const QList<qint64>& memberIds) {
    m_db.execute("INSERT INTO chat_rooms(kind, name, created_at) VALUES ('GROUP', ?, ?)", {name, now()});
    const qint64 roomId = m_db.lastInsertId();
    m_db.execute("INSERT INTO chat_members(room_id, user_id, role) VALUES (?, ?, 'OWNER')", {roomId, ownerId});
    for (const qint64 userId : memberIds) {
        if (userId != ownerId) {
            m_db.execute("INSERT OR IGNORE INTO chat_members(room_id, user_id, role) VALUES (?, ?, 'MEMBER')", {roomId, userId});
        }
    }
    return roomId;
}

bool ChatRooms::exists(qint64 roomId) {
    return !m_db.query("SELECT 1 FROM chat_rooms WHERE id = ?", {roomId}).empty();
}

bool ChatRooms::isGroup(qint64 roomId) {
    return !m_db.query("SELECT 1 FROM chat_rooms WHERE id = ? AND kind = 'GROUP'", {roomId}).empty();
}

bool ChatRooms::isMember(qint64 roomId, qint64 userId) {
    return !m_db.query("SELECT 1 FROM chat_members WHERE room_id = ? AND user_id = ?", {roomId, userId}).empty();
}

QList<qint64> ChatRooms::memberIds(qint64 roomId) {
    QList<qint64> ids;
    for (const auto& row : m_db.query("SELECT user_id FROM chat_members WHERE room_id = ? ORDER BY rowid", {roomId})) {
        ids << row.integer(0);
    }
    return ids;
}

QList<qint64> ChatRooms::roomIdsOf(qint64 userId) {
    QList<qint64> ids;
    const auto rows = m_db.query(
        "SELECT r.id FROM chat_rooms r JOIN chat_members m ON m.room_id = r.id WHERE m.user_id = ? "
        "ORDER BY COALESCE((SELECT MAX(created_at) FROM chat_messages WHERE room_id = r.id), r.created_at) DESC, r.id DESC",
        {userId});
    for (const auto& row : rows) {
        ids << row.integer(0);
    }
    return ids;
}

QList<qint64> ChatRooms::directPeersOf(qint64 userId) {
    QList<qint64> ids;
    const auto rows = m_db.query(
        "SELECT b.user_id FROM chat_members a JOIN chat_rooms r ON r.id = a.room_id AND r.kind = 'DIRECT' "
        "JOIN chat_members b ON b.room_id = a.room_id AND b.user_id <> a.user_id WHERE a.user_id = ?",
        {userId});
    for (const auto& row : rows) {
        ids << row.integer(0);
    }
    return ids;
}

StoredChatMessage ChatRooms::addMessage(qint64 roomId, qint64 senderId, const std::optional<QString>& text,
                                        const QString& clientId, const QJsonObject& system, const std::optional<QDateTime>& at) {
    StoredChatMessage message;
    message.roomId = roomId;
    message.seq = lastSeq(roomId) + 1;
    message.id = QStringLiteral("msg-%1-%2").arg(roomId).arg(message.seq);
    message.senderId = senderId;
    message.clientId = clientId;
    message.kind = system.isEmpty() ? QStringLiteral("TEXT") : QStringLiteral("SYSTEM");
    message.text = text;
    message.system = system;
    message.createdAt = at ? at->toUTC().toString(Qt::ISODateWithMs) : now();
    m_db.execute("INSERT INTO chat_messages(room_id, seq, id, sender_id, client_id, kind, text, system, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {roomId, message.seq, message.id, senderId, clientId, message.kind,
                  text ? SqlValue(*text) : SqlValue(nullptr),
                  system.isEmpty() ? SqlValue(nullptr)
                                   : SqlValue(QString::fromUtf8(QJsonDocument(system).toJson(QJsonDocument::Compact))),
                  message.createdAt});
    raiseRead(roomId, senderId, message.seq);
    return message;
}

std::optional<StoredChatMessage> ChatRooms::messageByClientId(qint64 roomId, qint64 senderId, const QString& clientId) {
    const auto rows = m_db.query(select("WHERE room_id = ? AND sender_id = ? AND client_id = ?").toUtf8().constData(),
                                 {roomId, senderId, clientId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return messageFromRow(rows.front());
}

QList<StoredChatMessage> ChatRooms::messagesAfter(qint64 roomId, qint64 afterSeq, int limit) {
    QList<StoredChatMessage> page;
    for (const auto& row : m_db.query(select("WHERE room_id = ? AND seq > ? ORDER BY seq LIMIT ?").toUtf8().constData(),
                                      {roomId, afterSeq, qint64(limit)})) {
        page << messageFromRow(row);
    }
    return page;
}

QList<StoredChatMessage> ChatRooms::messagesBefore(qint64 roomId, qint64 beforeSeq, int limit) {
    QList<StoredChatMessage> page;
    for (const auto& row : m_db.query(select("WHERE room_id = ? AND seq < ? ORDER BY seq DESC LIMIT ?").toUtf8().constData(),
                                      {roomId, beforeSeq, qint64(limit)})) {
        page.prepend(messageFromRow(row));
    }
    return page;
}

QList<StoredChatMessage> ChatRooms::allMessages(qint64 roomId) {
    QList<StoredChatMessage> all;
    for (const auto& row : m_db.query(select("WHERE room_id = ? ORDER BY seq").toUtf8().constData(), {roomId})) {
        all << messageFromRow(row);
    }
    return all;
}

QList<DeletedChatMessage> ChatRooms::deletedSince(qint64 roomId, const QString& since, int limit) {
    QList<DeletedChatMessage> page;
    const auto rows = m_db.query(
        "SELECT id, deleted_at FROM chat_messages WHERE room_id = ? AND deleted = 1 AND deleted_at > ? "
        "ORDER BY deleted_at, seq LIMIT ?",
        {roomId, since, qint64(limit)});
    for (const auto& row : rows) {
        page << DeletedChatMessage{row.text(0), row.text(1)};
    }
    return page;
}

std::optional<DeletedChatMessage> ChatRooms::deleteMessage(qint64 roomId, const QString& messageId) {
    const QString at = now();
    if (m_db.execute("UPDATE chat_messages SET deleted = 1, text = NULL, deleted_at = ? WHERE room_id = ? AND id = ? AND deleted = 0",
                     {at, roomId, messageId}) == 0) {
        return std::nullopt;
    }
    m_db.execute("UPDATE chat_rooms SET last_deleted_at = ? WHERE id = ?", {at, roomId});
    return DeletedChatMessage{messageId, at};
}

qint64 ChatRooms::lastSeq(qint64 roomId) {
    const auto rows = m_db.query("SELECT COALESCE(MAX(seq), 0) FROM chat_messages WHERE room_id = ?", {roomId});
    return rows.front().integer(0);
}

qint64 ChatRooms::readSeq(qint64 roomId, qint64 userId) {
    const auto rows = m_db.query("SELECT read_seq FROM chat_members WHERE room_id = ? AND user_id = ?", {roomId, userId});
    return rows.empty() ? 0 : rows.front().integer(0);
}

qint64 ChatRooms::raiseRead(qint64 roomId, qint64 userId, qint64 seq) {
    m_db.execute("UPDATE chat_members SET read_seq = MAX(read_seq, MIN(?, ?)) WHERE room_id = ? AND user_id = ?",
                 {seq, lastSeq(roomId), roomId, userId});
    return readSeq(roomId, userId);
}

qint64 ChatRooms::allReadSeq(qint64 roomId) {
    return m_db.query("SELECT COALESCE(MIN(read_seq), 0) FROM chat_members WHERE room_id = ?", {roomId}).front().integer(0);
}

void ChatRooms::markAllRead(qint64 userId) {
    for (const qint64 roomId : roomIdsOf(userId)) {
        raiseRead(roomId, userId, lastSeq(roomId));
    }
}

std::optional<StoredChatMessage> ChatRooms::lastMessage(qint64 roomId) {
    const auto rows = m_db.query(select("WHERE room_id = ? ORDER BY seq DESC LIMIT 1").toUtf8().constData(), {roomId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return messageFromRow(rows.front());
}

QJsonObject ChatRooms::personJson(qint64 userId, const PresenceLookup& online) {
    const QJsonObject account = m_accounts.account(userId);
    const std::optional<UserStatus> status = m_accounts.statusOf(userId);
    return QJsonObject{
        {QStringLiteral("id"), userId},
        {QStringLiteral("displayName"), account.value(QStringLiteral("displayName"))},
        {QStringLiteral("bio"), account.value(QStringLiteral("bio"))},
        {QStringLiteral("avatar"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("deleted"), status == UserStatus::deleted},
        {QStringLiteral("online"), online(userId)},
    };
}

QJsonObject ChatRooms::roomJson(qint64 roomId, qint64 viewerId, const PresenceLookup& online) {
    const auto rows = m_db.query("SELECT kind, name, last_deleted_at FROM chat_rooms WHERE id = ?", {roomId});
    if (rows.empty()) {
        throw BackendFailure(404, QStringLiteral("CHAT_NOT_FOUND"), QStringLiteral("No such chat"));
    }
    const bool group = rows.front().text(0) == QStringLiteral("GROUP");
    const qint64 last = lastSeq(roomId);
    QJsonObject room{
        {QStringLiteral("id"), roomId},
        {QStringLiteral("kind"), rows.front().text(0)},
        {QStringLiteral("name"), rows.front().isNull(1) ? QJsonValue(QJsonValue::Null) : QJsonValue(rows.front().text(1))},
        {QStringLiteral("avatar"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("mutedUntil"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("lastSeq"), last},
        {QStringLiteral("unread"), last - readSeq(roomId, viewerId)},
        {QStringLiteral("lastDeletedAt"),
         rows.front().isNull(2) ? QJsonValue(QJsonValue::Null) : QJsonValue(rows.front().text(2))},
        {QStringLiteral("blocked"), QJsonValue(QJsonValue::Null)},
    };
    QJsonArray members;
    qint64 peerRead = 0;
    for (const auto& member : m_db.query("SELECT user_id, role, read_seq FROM chat_members WHERE room_id = ? ORDER BY rowid", {roomId})) {
        const qint64 userId = member.integer(0);
        if (userId == viewerId) {
            room.insert(QStringLiteral("myRole"), member.text(1));
        }
        if (group) {
            QJsonObject entry = personJson(userId, online);
            entry.insert(QStringLiteral("role"), member.text(1));
            entry.insert(QStringLiteral("left"), false);
            members.append(entry);
        } else if (userId != viewerId) {
            room.insert(QStringLiteral("peer"), personJson(userId, online));
            peerRead = member.integer(2);
        }
    }
    room.insert(QStringLiteral("members"), members);
    room.insert(QStringLiteral("peerLastReadSeq"), group ? allReadSeq(roomId) : peerRead);
    const std::optional<StoredChatMessage> newest = lastMessage(roomId);
    room.insert(QStringLiteral("lastMessage"), newest ? QJsonValue(newest->toJson()) : QJsonValue(QJsonValue::Null));
    return room;
}

} // namespace ravolin::testbackend
