/*
 * Stores chat rooms, memberships and messages in SQLite and builds the JSON that clients see of
 * them. Messages are numbered per room from 1 without gaps, and unread counts, read marks and
 * paging all rest on that number. Rows are not removed: leaving a room and deleting a message only
 * set flags, so numbers and history stay valid. Writes go through insertMessage, reads through
 * messageFromRow and readMessage, which adds media through callbacks given to setMedia. Rights are
 * not checked here, so callers must do that first.
 */
#include "chat/chat_rooms.h"

#include "server/backend_database.h"
#include "server/backend_request.h"
#include "users/account_store.h"

#include <QJsonArray>

namespace ravolin::testbackend {

namespace {

// The key (room_id, seq) keeps a number from being used twice in a room. The client_id index is
// not unique and only speeds up the lookup. Times are text in one fixed UTC format, so sorting and
// comparing them as text follows time.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS chat_rooms(
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  name TEXT,
  avatar_id TEXT,
  created_at TEXT NOT NULL,
  last_deleted_at TEXT);
CREATE TABLE IF NOT EXISTS chat_members(
  room_id INTEGER NOT NULL REFERENCES chat_rooms(id),
  user_id INTEGER NOT NULL,
  role TEXT NOT NULL,
  read_seq INTEGER NOT NULL DEFAULT 0,
  read_at TEXT,
  muted_until TEXT,
  left_room INTEGER NOT NULL DEFAULT 0,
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
  media TEXT,
  reply_to TEXT,
  mentions TEXT,
  PRIMARY KEY(room_id, seq));
CREATE INDEX IF NOT EXISTS chat_messages_client ON chat_messages(room_id, sender_id, client_id);
CREATE INDEX IF NOT EXISTS chat_messages_deleted ON chat_messages(room_id, deleted_at);
)sql";

// The order is a contract with messageFromRow and readMessage, which read columns by position, for
// example 11 for media. Add new columns at the end or renumber both.
const char* const kMessageColumns =
    "room_id, seq, id, sender_id, client_id, kind, text, system, deleted, created_at, deleted_at, media, reply_to, mentions";

// Text that cannot be parsed gives an empty object. Callers then call toArray() on it, get an
// empty array and simply loop over nothing.
QJsonValue parseJson(const QString& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

QString jsonText(const QJsonArray& array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Fills everything but media in column 11, which needs the renderer and is left to readMessage.
// NULL text stays an empty optional, distinct from an empty string.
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
    // Replies and mentions of a deleted message are ignored even if the row still had them;
    // deleteMessage also clears the columns.
    if (!row.isNull(12) && !message.deleted) {
        message.replyTo = parseJson(row.text(12));
    }
    if (!row.isNull(13) && !message.deleted) {
        for (const QJsonValue& id : parseJson(row.text(13)).toArray()) {
            message.mentions << static_cast<qint64>(id.toDouble());
        }
    }
    return message;
}

// Callers pass the result on as toUtf8().constData(). That pointer is valid only until the end of
// the full expression, so keep the conversion inside the query call.
QString select(const char* tail) {
    return QStringLiteral("SELECT %1 FROM chat_messages %2").arg(QLatin1StringView(kMessageColumns), QLatin1StringView(tail));
}

} // namespace

// Keeps every key in place and empties the content of a deleted message: text and replyTo become
// null, media an empty list. Mentions need no such test, as messageFromRow does not load them for
// deleted messages.
QJsonObject StoredChatMessage::toJson() const {
    QJsonArray mentionList;
    for (const qint64 id : mentions) {
        mentionList.append(id);
    }
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("seq"), seq},
        {QStringLiteral("senderId"), senderId},
        {QStringLiteral("clientId"), clientId},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("system"), system.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(system)},
        {QStringLiteral("text"), text && !deleted ? QJsonValue(*text) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("media"), deleted ? QJsonArray() : media},
        {QStringLiteral("replyTo"), deleted ? QJsonValue(QJsonValue::Null) : replyTo},
        {QStringLiteral("mentions"), mentionList},
        {QStringLiteral("deleted"), deleted},
        {QStringLiteral("createdAt"), createdAt},
    };
}

// The REST form leaves out the room, since the request path names it; an event has no such path
// and carries roomId itself.
QJsonObject StoredChatMessage::toEvent() const {
    QJsonObject event = toJson();
    event.insert(QStringLiteral("type"), QStringLiteral("message"));
    event.insert(QStringLiteral("roomId"), roomId);
    return event;
}

ChatRooms::ChatRooms(BackendDatabase& database, AccountStore& accounts, Clock& clock)
    : m_db(database), m_accounts(accounts), m_clock(clock) {
    // Runs at each construction, which works on an existing database because the statements create
    // only what is absent.
    m_db.executeScript(kSchema);
}

// Until this is called, messages are read without media and rooms show a null avatar.
void ChatRooms::setMedia(MediaRenderer render, MediaReference reference) {
    m_renderMedia = std::move(render);
    m_mediaReference = std::move(reference);
}

StoredChatMessage ChatRooms::readMessage(const BackendDatabase::Row& row) {
    StoredChatMessage message = messageFromRow(row);
    // Only ids are stored; the attachment is rendered at each read, so what the renderer puts in,
    // such as a link's expiry, is as new as the read. A missing thumbId is passed on as an empty
    // optional.
    if (!row.isNull(11) && !message.deleted && m_renderMedia) {
        for (const QJsonValue& ref : parseJson(row.text(11)).toArray()) {
            const QJsonObject entry = ref.toObject();
            const QJsonValue thumb = entry.value(QStringLiteral("thumbId"));
            message.media.append(m_renderMedia(entry.value(QStringLiteral("id")).toString(),
                                               thumb.isString() ? std::optional<QString>(thumb.toString()) : std::nullopt));
        }
    }
    return message;
}

QList<StoredChatMessage> ChatRooms::readMessages(const std::vector<BackendDatabase::Row>& rows) {
    QList<StoredChatMessage> messages;
    messages.reserve(qsizetype(rows.size()));
    for (const auto& row : rows) {
        messages << readMessage(row);
    }
    return messages;
}

// The fixed width, with milliseconds and UTC, is what makes text order equal time order in the
// SQL: 09:05:00.007Z sorts before 09:05:00.010Z. Local times or a shorter form would break the
// sorting by created_at and deleted_at.
QString ChatRooms::now() const {
    return m_clock.now().toUTC().toString(Qt::ISODateWithMs);
}

// Joins the member table twice, so the order of the users does not matter: (3, 8) and (8, 3) find
// the same room. The ids must differ. With equal ids both joins could match one row and return any
// direct room of that user.
qint64 ChatRooms::directRoom(qint64 firstUserId, qint64 secondUserId) {
    const auto found = m_db.query(
        "SELECT r.id FROM chat_rooms r JOIN chat_members a ON a.room_id = r.id JOIN chat_members b ON b.room_id = r.id "
        "WHERE r.kind = 'DIRECT' AND a.user_id = ? AND b.user_id = ?",
        {firstUserId, secondUserId});
    if (!found.empty()) {
        return found.front().integer(0);
    }
    m_db.execute("INSERT INTO chat_rooms(kind, created_at) VALUES ('DIRECT', ?)", {now()});
    // Read before the member rows go in, because each further insert may change the last id.
    const qint64 roomId = m_db.lastInsertId();
    for (const qint64 userId : {firstUserId, secondUserId}) {
        m_db.execute("INSERT INTO chat_members(room_id, user_id, role) VALUES (?, ?, 'MEMBER')", {roomId, userId});
    }
    return roomId;
}

qint64 ChatRooms::createGroup(const QString& name, qint64 ownerId, const QList<qint64>& memberIds) {
    m_db.execute("INSERT INTO chat_rooms(kind, name, created_at) VALUES ('GROUP', ?, ?)", {name, now()});
    const qint64 roomId = m_db.lastInsertId();
    // The owner goes in first and so leads the lists ordered by rowid.
    m_db.execute("INSERT INTO chat_members(room_id, user_id, role) VALUES (?, ?, 'OWNER')", {roomId, ownerId});
    for (const qint64 userId : memberIds) {
        if (userId != ownerId) {
            // Repeated ids are dropped by the primary key, and the test above keeps the owner from
            // being listed again as a member.
            m_db.execute("INSERT OR IGNORE INTO chat_members(room_id, user_id, role) VALUES (?, ?, 'MEMBER')", {roomId, userId});
        }
    }
    return roomId;
}

bool ChatRooms::exists(qint64 roomId) {
    return !m_db.query("SELECT 1 FROM chat_rooms WHERE id = ?", {roomId}).empty();
}

// True for deleted accounts too, as they still have a status; isReachableUser is the check that
// leaves them out.
bool ChatRooms::isUser(qint64 userId) {
    return m_accounts.statusOf(userId).has_value();
}

bool ChatRooms::isReachableUser(qint64 userId) {
    const std::optional<UserStatus> status = m_accounts.statusOf(userId);
    return status && *status != UserStatus::deleted;
}

bool ChatRooms::isGroup(qint64 roomId) {
    return !m_db.query("SELECT 1 FROM chat_rooms WHERE id = ? AND kind = 'GROUP'", {roomId}).empty();
}

bool ChatRooms::isMember(qint64 roomId, qint64 userId) {
    return roleOf(roomId, userId).has_value();
}

// Counts people who left as well, unlike isMember. Their row stays, and with it the right to read
// the room.
bool ChatRooms::hasMembership(qint64 roomId, qint64 userId) {
    return !m_db.query("SELECT 1 FROM chat_members WHERE room_id = ? AND user_id = ?", {roomId, userId}).empty();
}

// Empty both for people who never joined and for those who left. The stored role survives leaving,
// so without the left_room test a former admin would keep their powers.
std::optional<QString> ChatRooms::roleOf(qint64 roomId, qint64 userId) {
    const auto rows = m_db.query("SELECT role FROM chat_members WHERE room_id = ? AND user_id = ? AND left_room = 0", {roomId, userId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows.front().text(0);
}

QList<qint64> ChatRooms::memberIds(qint64 roomId) {
    QList<qint64> ids;
    // rowid order is the order in which people first joined. Someone who comes back keeps their
    // old place, since addMembers updates the existing row. The choice of a new owner in
    // ChatArea::handOver depends on this order.
    for (const auto& row : m_db.query("SELECT user_id FROM chat_members WHERE room_id = ? AND left_room = 0 ORDER BY rowid", {roomId})) {
        ids << row.integer(0);
    }
    return ids;
}

// Newest activity first. A room without messages is placed by its creation time: one created at
// 10:00 comes before one whose last message is from 09:00. Equal times are settled by the higher
// id, and rooms the user left are included.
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

// Gives the other person of each direct room, whether or not anything was written there.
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
    // The values are matched to the fields by position, so this line must follow any change in the
    // order of the struct's fields. Media, reply and mentions stay empty.
    return addMessage(NewChatMessage{roomId, senderId, text, clientId, system, {}, std::nullopt, {}, at});
}

// Takes the next number in the room, stores the message, marks it as read for its sender and
// returns it as read back, with media rendered.
StoredChatMessage ChatRooms::addMessage(const NewChatMessage& m) {
    const qint64 seq = lastSeq(m.roomId) + 1;
    insertMessage(m, seq);
    // Must follow the insert: raiseRead caps the mark at the room's last number, so done earlier
    // it would stop one short and leave senders with their own message unread.
    raiseRead(m.roomId, m.senderId, seq);
    // The dereference relies on finding the row just written, so this id format must stay the same
    // as the one in insertMessage.
    return *messageById(m.roomId, QStringLiteral("msg-%1-%2").arg(m.roomId).arg(seq));
}

// Adds messages without moving any read mark, so they count as unread, even for their senders. In
// a room ending at 4, three messages get 5, 6 and 7. The room given here replaces the one in each
// message.
void ChatRooms::addHistory(qint64 roomId, const QList<NewChatMessage>& messages) {
    qint64 seq = lastSeq(roomId);
    for (NewChatMessage message : messages) {
        message.roomId = roomId;
        insertMessage(message, ++seq);
    }
}

void ChatRooms::insertMessage(const NewChatMessage& m, qint64 seq) {
    const QString id = QStringLiteral("msg-%1-%2").arg(m.roomId).arg(seq);
    SqlValue reply = nullptr;
    if (m.replyToId) {
        // The reply stores a copy of the quoted message as it is now, and later changes to that
        // message do not reach the copy. An id not found in this room leaves the reply NULL and
        // the message is stored all the same.
        if (const std::optional<StoredChatMessage> answered = messageById(m.roomId, *m.replyToId)) {
            QJsonArray refs;
            for (const QJsonValue& media : answered->media) {
                // Without the callback an empty object stands for each attachment, so their number
                // is kept.
                refs.append(m_mediaReference ? m_mediaReference(media.toObject().value(QStringLiteral("id")).toString()) : QJsonObject());
            }
            reply = QString::fromUtf8(QJsonDocument(QJsonObject{
                {QStringLiteral("id"), answered->id},
                {QStringLiteral("senderId"), answered->senderId},
                {QStringLiteral("text"), answered->text && !answered->deleted ? QJsonValue(*answered->text) : QJsonValue(QJsonValue::Null)},
                {QStringLiteral("media"), refs},
                {QStringLiteral("deleted"), answered->deleted},
            }).toJson(QJsonDocument::Compact));
        }
    }
    QJsonArray mentions;
    for (const qint64 userId : m.mentions) {
        mentions.append(userId);
    }
    // A given time is converted to the same format as now(), or it would sort wrongly among the
    // others.
    const QString createdAt = m.at ? m.at->toUTC().toString(Qt::ISODateWithMs) : now();
    // The values follow the column order. A message is SYSTEM exactly when its system object is
    // not empty. Empty parts are written as NULL, which is what the isNull tests on reading
    // expect.
    m_db.execute("INSERT INTO chat_messages(room_id, seq, id, sender_id, client_id, kind, text, system, created_at, media, "
                 "reply_to, mentions) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {m.roomId, seq, id, m.senderId, m.clientId, m.system.isEmpty() ? QStringLiteral("TEXT") : QStringLiteral("SYSTEM"),
                  m.text ? SqlValue(*m.text) : SqlValue(nullptr),
                  m.system.isEmpty() ? SqlValue(nullptr)
                                     : SqlValue(QString::fromUtf8(QJsonDocument(m.system).toJson(QJsonDocument::Compact))),
                  createdAt, m.mediaRefs.isEmpty() ? SqlValue(nullptr) : SqlValue(jsonText(m.mediaRefs)), reply,
                  m.mentions.isEmpty() ? SqlValue(nullptr) : SqlValue(jsonText(mentions))});
}

// Deleted messages are returned too, with their flag set, so callers that care must look at
// deleted.
std::optional<StoredChatMessage> ChatRooms::messageById(qint64 roomId, const QString& messageId) {
    const auto rows = m_db.query(select("WHERE room_id = ? AND id = ?").toUtf8().constData(), {roomId, messageId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return readMessage(rows.front());
}

// The table does not enforce one message per client id; a caller who wants that has to ask here
// before adding.
std::optional<StoredChatMessage> ChatRooms::messageByClientId(qint64 roomId, qint64 senderId, const QString& clientId) {
    const auto rows = m_db.query(select("WHERE room_id = ? AND sender_id = ? AND client_id = ?").toUtf8().constData(),
                                 {roomId, senderId, clientId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return readMessage(rows.front());
}

QList<StoredChatMessage> ChatRooms::messagesAfter(qint64 roomId, qint64 afterSeq, int limit) {
    return readMessages(m_db.query(select("WHERE room_id = ? AND seq > ? ORDER BY seq LIMIT ?").toUtf8().constData(),
                                   {roomId, afterSeq, qint64(limit)}));
}

QList<StoredChatMessage> ChatRooms::messagesBefore(qint64 roomId, qint64 beforeSeq, int limit) {
    // Reads downwards so that LIMIT keeps the messages nearest to the cursor, then turns the page
    // round. With messages 1 to 10, beforeSeq 8 and limit 3, the query gives 7, 6, 5 and the
    // caller 5, 6, 7. Ascending order in the query would give 1, 2, 3.
    QList<StoredChatMessage> page = readMessages(m_db.query(
        select("WHERE room_id = ? AND seq < ? ORDER BY seq DESC LIMIT ?").toUtf8().constData(), {roomId, beforeSeq, qint64(limit)}));
    std::reverse(page.begin(), page.end());
    return page;
}

// Has no limit and renders the media of the whole room, so its cost grows with the history.
QList<StoredChatMessage> ChatRooms::allMessages(qint64 roomId) {
    return readMessages(m_db.query(select("WHERE room_id = ? ORDER BY seq").toUtf8().constData(), {roomId}));
}

QList<DeletedChatMessage> ChatRooms::deletedSince(qint64 roomId, const QString& since, int limit) {
    QList<DeletedChatMessage> page;
    // The bound is included, so a client that sends the last deletedAt it saw gets that deletion
    // once more and must accept repeats.
    const auto rows = m_db.query(
        "SELECT id, deleted_at FROM chat_messages WHERE room_id = ? AND deleted = 1 AND deleted_at >= ? "
        "ORDER BY deleted_at, seq LIMIT ?",
        {roomId, since, qint64(limit)});
    for (const auto& row : rows) {
        page << DeletedChatMessage{row.text(0), row.text(1)};
    }
    return page;
}

std::optional<DeletedChatMessage> ChatRooms::deleteMessage(qint64 roomId, const QString& messageId) {
    // One millisecond after the room's last deletion at least: no two share a time.
    QDateTime at = m_clock.now().toUTC();
    const auto last = m_db.query("SELECT last_deleted_at FROM chat_rooms WHERE id = ?", {roomId});
    if (!last.empty() && !last.front().isNull(0)) {
        // Keeps deletion times rising even if the clock stands still or goes back. With the last
        // deletion at .005 and the clock at .003 of the same second, the new time is .006; a clock
        // already past .006 is used as it is.
        at = std::max(at, QDateTime::fromString(last.front().text(0), Qt::ISODateWithMs).addMSecs(1));
    }
    const QString atText = at.toString(Qt::ISODateWithMs);
    // Clears the content but keeps the row, so numbering has no gap and clients can be told of the
    // deletion. The test deleted = 0 makes a repeat match no row, just like an unknown id: both
    // return an empty optional and keep the first deletion time.
    if (m_db.execute("UPDATE chat_messages SET deleted = 1, text = NULL, media = NULL, reply_to = NULL, mentions = NULL, "
                     "deleted_at = ? WHERE room_id = ? AND id = ? AND deleted = 0",
                     {atText, roomId, messageId}) == 0) {
        return std::nullopt;
    }
    // Written only after a real deletion, since the next one takes its lower bound from here.
    m_db.execute("UPDATE chat_rooms SET last_deleted_at = ? WHERE id = ?", {atText, roomId});
    return DeletedChatMessage{messageId, atText};
}

// A person has read the message if their mark has reached its number. read_at is the time the mark
// last moved, not that of this message: whoever went from 3 to 9 at 10:00 shows 10:00 for message
// 5. The sender is left out, people who left are not.
QList<ChatRead> ChatRooms::readsOf(qint64 roomId, const StoredChatMessage& message) {
    QList<ChatRead> reads;
    for (const auto& row : m_db.query("SELECT user_id, read_at FROM chat_members WHERE room_id = ? AND user_id <> ? AND read_seq >= ? "
                                      "ORDER BY rowid",
                                      {roomId, message.senderId, message.seq})) {
        reads << ChatRead{row.integer(0), row.isNull(1) ? std::nullopt : std::optional<QString>(row.text(1))};
    }
    return reads;
}

void ChatRooms::setName(qint64 roomId, const QString& name) {
    m_db.execute("UPDATE chat_rooms SET name = ? WHERE id = ?", {name, roomId});
}

void ChatRooms::setAvatar(qint64 roomId, const std::optional<QString>& mediaId) {
    m_db.execute("UPDATE chat_rooms SET avatar_id = ? WHERE id = ?", {mediaId ? SqlValue(*mediaId) : SqlValue(nullptr), roomId});
}

void ChatRooms::addMembers(qint64 roomId, const QList<qint64>& userIds) {
    for (const qint64 userId : userIds) {
        // A returning member has a row already, and a plain insert would fail on the primary key.
        // The update keeps their read mark and mute but resets the role, so a former owner does
        // not come back as a second one. New members start with mark 0, so the whole history is
        // unread for them.
        m_db.execute("INSERT INTO chat_members(room_id, user_id, role) VALUES (?, ?, 'MEMBER') "
                     "ON CONFLICT(room_id, user_id) DO UPDATE SET left_room = 0, role = 'MEMBER'",
                     {roomId, userId});
    }
}

// Only sets the flag: hasMembership, the read mark and the place in member order all need the row
// to stay.
void ChatRooms::removeMember(qint64 roomId, qint64 userId) {
    m_db.execute("UPDATE chat_members SET left_room = 1 WHERE room_id = ? AND user_id = ?", {roomId, userId});
}

// Nothing in the table keeps a group to a single owner; callers must see to that when they hand
// out OWNER.
void ChatRooms::setRole(qint64 roomId, qint64 userId, const QString& role) {
    m_db.execute("UPDATE chat_members SET role = ? WHERE room_id = ? AND user_id = ?", {role, roomId, userId});
}

void ChatRooms::setMutedUntil(qint64 roomId, qint64 userId, const std::optional<QString>& until) {
    m_db.execute("UPDATE chat_members SET muted_until = ? WHERE room_id = ? AND user_id = ?",
                 {until ? SqlValue(*until) : SqlValue(nullptr), roomId, userId});
}

qint64 ChatRooms::lastSeq(qint64 roomId) {
    // An aggregate returns one row even for a room without messages, so front() is valid and
    // COALESCE turns its NULL into 0. Deleted messages count, so their numbers are not given out
    // again.
    const auto rows = m_db.query("SELECT COALESCE(MAX(seq), 0) FROM chat_messages WHERE room_id = ?", {roomId});
    return rows.front().integer(0);
}

// Gives 0 for someone without a row, for whom the whole room then counts as unread.
qint64 ChatRooms::readSeq(qint64 roomId, qint64 userId) {
    const auto rows = m_db.query("SELECT read_seq FROM chat_members WHERE room_id = ? AND user_id = ?", {roomId, userId});
    return rows.empty() ? 0 : rows.front().integer(0);
}

// Moves the mark forward only, and never past the last message. With a mark of 4 and a last
// message of 6, a seq of 9 gives 6; a later 5 changes neither the mark nor read_at. The parameters
// are numbered because two of them appear twice. Returns the mark that now holds.
qint64 ChatRooms::raiseRead(qint64 roomId, qint64 userId, qint64 seq) {
    m_db.execute("UPDATE chat_members SET read_at = ?1, read_seq = MIN(?2, ?3) WHERE room_id = ?4 AND user_id = ?5 "
                 "AND read_seq < MIN(?2, ?3)",
                 {now(), seq, lastSeq(roomId), roomId, userId});
    return readSeq(roomId, userId);
}

// The number up to which all present members have read: marks of 7, 5 and 9 give 5. People who
// left are excluded, or their old marks would hold it back forever.
qint64 ChatRooms::allReadSeq(qint64 roomId) {
    return m_db.query("SELECT COALESCE(MIN(read_seq), 0) FROM chat_members WHERE room_id = ? AND left_room = 0", {roomId})
        .front()
        .integer(0);
}

void ChatRooms::markAllRead(qint64 userId) {
    for (const qint64 roomId : roomIdsOf(userId)) {
        raiseRead(roomId, userId, lastSeq(roomId));
    }
}

// The newest message may be a deleted one; its JSON then has the deleted flag and a null text.
std::optional<StoredChatMessage> ChatRooms::lastMessage(qint64 roomId) {
    const auto rows = m_db.query(select("WHERE room_id = ? ORDER BY seq DESC LIMIT 1").toUtf8().constData(), {roomId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return readMessage(rows.front());
}

bool ChatRooms::isBlockedBetween(qint64 firstUserId, qint64 secondUserId) {
    // m_blocked answers for one direction, so both are asked. While it is not set, nobody counts
    // as blocked.
    return m_blocked && (m_blocked(firstUserId, secondUserId) || m_blocked(secondUserId, firstUserId));
}

bool ChatRooms::isBlockedRoom(qint64 roomId) {
    if (isGroup(roomId)) {
        return false;
    }
    const QList<qint64> members = memberIds(roomId);
    // The size test comes first because members is indexed right after it; with fewer than two
    // people present the room does not count as blocked.
    return members.size() == 2 && isBlockedBetween(members[0], members[1]);
}

// Deleted accounts are described too, with their flag set, because they can still appear in old
// rooms. Presence is not stored here and comes from the caller's lookup.
QJsonObject ChatRooms::personJson(qint64 userId, const PresenceLookup& online) {
    const QJsonObject account = m_accounts.account(userId);
    const std::optional<UserStatus> status = m_accounts.statusOf(userId);
    const QJsonValue avatar = account.value(QStringLiteral("avatar"));
    return QJsonObject{
        {QStringLiteral("id"), userId},
        {QStringLiteral("displayName"), account.value(QStringLiteral("displayName"))},
        {QStringLiteral("bio"), account.value(QStringLiteral("bio"))},
        {QStringLiteral("avatar"), avatar.isObject() ? avatar : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("deleted"), status == UserStatus::deleted},
        {QStringLiteral("online"), online(userId)},
    };
}

// Describes the room as one viewer sees it, without checking that the viewer belongs to it.
QJsonObject ChatRooms::roomJson(qint64 roomId, qint64 viewerId, const PresenceLookup& online) {
    const auto rows = m_db.query("SELECT kind, name, last_deleted_at, avatar_id FROM chat_rooms WHERE id = ?", {roomId});
    if (rows.empty()) {
        throw BackendFailure(404, QStringLiteral("CHAT_NOT_FOUND"), QStringLiteral("No such chat"));
    }
    const bool group = rows.front().text(0) == QStringLiteral("GROUP");
    QJsonValue avatar(QJsonValue::Null);
    // The avatar is rendered like an attachment, but only its id, link and expiry are passed on.
    if (!rows.front().isNull(3) && m_renderMedia) {
        const QJsonObject media = m_renderMedia(rows.front().text(3), std::nullopt);
        avatar = QJsonObject{{QStringLiteral("id"), media.value(QStringLiteral("id"))},
                             {QStringLiteral("url"), media.value(QStringLiteral("url"))},
                             {QStringLiteral("expiresAt"), media.value(QStringLiteral("expiresAt"))}};
    }
    // Unread is this number minus the viewer's mark: 10 and 7 give 3. System lines and deleted
    // messages are part of the count.
    const qint64 last = lastSeq(roomId);
    QJsonObject room{
        {QStringLiteral("id"), roomId},
        {QStringLiteral("kind"), rows.front().text(0)},
        {QStringLiteral("name"), rows.front().isNull(1) ? QJsonValue(QJsonValue::Null) : QJsonValue(rows.front().text(1))},
        {QStringLiteral("avatar"), avatar},
        {QStringLiteral("mutedUntil"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("myRole"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("lastSeq"), last},
        {QStringLiteral("unread"), last - readSeq(roomId, viewerId)},
        {QStringLiteral("lastDeletedAt"),
         rows.front().isNull(2) ? QJsonValue(QJsonValue::Null) : QJsonValue(rows.front().text(2))},
        {QStringLiteral("blocked"), QJsonValue(QJsonValue::Null)},
    };
    QJsonArray members;
    qint64 peerRead = 0;
    for (const auto& member : m_db.query("SELECT user_id, role, read_seq, left_room, muted_until FROM chat_members WHERE room_id = ? "
                                         "ORDER BY rowid",
                                         {roomId})) {
        const qint64 userId = member.integer(0);
        const bool left = member.integer(3) != 0;
        // A viewer who left keeps a null myRole but still sees their own mute setting.
        if (userId == viewerId) {
            if (!left) {
                room.insert(QStringLiteral("myRole"), member.text(1));
            }
            if (!member.isNull(4)) {
                room.insert(QStringLiteral("mutedUntil"), member.text(4));
            }
        }
        // Groups list their people in members, including those who left, marked as such. A direct
        // room names the other person as peer and leaves members empty.
        if (group) {
            QJsonObject entry = personJson(userId, online);
            entry.insert(QStringLiteral("role"), member.text(1));
            entry.insert(QStringLiteral("left"), left);
            members.append(entry);
        } else if (userId != viewerId) {
            room.insert(QStringLiteral("peer"), personJson(userId, online));
            peerRead = member.integer(2);
            // If both have blocked each other, the viewer's own block is the one shown.
            if (m_blocked && m_blocked(viewerId, userId)) {
                room.insert(QStringLiteral("blocked"), QStringLiteral("me"));
            } else if (m_blocked && m_blocked(userId, viewerId)) {
                room.insert(QStringLiteral("blocked"), QStringLiteral("them"));
            }
        }
    }
    room.insert(QStringLiteral("members"), members);
    // In a group this is the lowest mark of those present, the viewer included; in a direct room
    // it is the peer's own mark.
    room.insert(QStringLiteral("peerLastReadSeq"), group ? allReadSeq(roomId) : peerRead);
    const std::optional<StoredChatMessage> newest = lastMessage(roomId);
    room.insert(QStringLiteral("lastMessage"), newest ? QJsonValue(newest->toJson()) : QJsonValue(QJsonValue::Null));
    return room;
}

} // namespace ravolin::testbackend
