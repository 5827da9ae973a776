/*
 * Each random step is applied twice, once to the real store and once to `ChatModel`, and `check`
 * then compares everything that can be read from both. The model repeats the store's rules with
 * plain loops over a vector and a map, so a rule changed in the store must be changed here too. A
 * simulated server keeps a message log per room. New messages and deletions first change just that
 * log, and reach the store and the model later, when a page of it is delivered, perhaps repeated,
 * reversed or stale. Everything random comes from one seeded generator, so a failing seed and step
 * can be run again.
 */
#include "chat_store_fixture.h"

#include "core/db/database_error.h"

#include <QRandomGenerator>
#include <map>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

// A long random run of store operations, checked after every step against a plain
// in-memory model of what the store must hold, with the database closed and opened
// again along the way.

namespace {

struct ModelRow {
    ChatMessage message;
    // Stored under a key of its own because its client id stood in another row.
    bool ownKey = false;
};

// `hidden` stands beside the room because it is compared on its own through `isRoomHidden`. A
// hidden room keeps its row with its read marks and preview; its messages are what is deleted.
struct ModelRoom {
    ChatRoom room;
    bool hidden = false;
};

// One message of a room's history on the server.
struct ServerEntry {
    // Entries are kept in seq order without holes, so the message with seq n is at index n - 1 of
    // the room's log.
    ChatMessage message;
};

// The plain model: rooms by id and message rows in insertion (rowid) order.
class ChatModel {
public:
    std::map<qint64, ModelRoom> rooms;
    // The position stands for the rowid and breaks ties between equal times. Adding or erasing
    // rows may move them, so pointers from `byKey` must not be kept across either.
    std::vector<ModelRow> rows;

    // Rows under a key of their own are passed over: their `clientId` is what the server sent, not
    // the key they are stored under. Any status matches, since a sent row also occupies its client
    // id.
    ModelRow* byKey(const QString& key) {
        for (ModelRow& row : rows) {
            if (!row.ownKey && row.message.clientId == key) {
                return &row;
            }
        }
        return nullptr;
    }

    bool isUnsent(const ModelRow& row) const { return row.message.status != MessageStatus::sent; }

    // Merges a room from the server into the stored one. A new room is taken as it is; for a known
    // one each field has its own rule, because the incoming copy may be older than what local
    // steps and delivered messages have already established.
    void upsertRoom(const ChatRoom& incoming) {
        auto found = rooms.find(incoming.id);
        if (found == rooms.end()) {
            ChatRoom stored = incoming;
            // `serverRoom` sets this field on every room, while the store is expected to return
            // rooms without it.
            stored.lastDeletedAt.reset();
            rooms[incoming.id] = ModelRoom{stored, false};
            return;
        }
        ModelRoom& model = found->second;
        ChatRoom& stored = model.room;
        const bool left = incoming.isLeftGroup();
        bool take = false;
        // With a stored preview at seq 7, an incoming one at 6 is ignored and one at 8 is taken.
        // At 7 it replaces the stored one unless that is already deleted, so a stale room cannot
        // undo a tombstone. An incoming room without a preview never removes the stored one.
        if (incoming.lastMessage) {
            if (!stored.lastMessage) {
                take = true;
            } else if (incoming.lastMessage->seq != stored.lastMessage->seq) {
                take = incoming.lastMessage->seq > stored.lastMessage->seq;
            } else {
                take = !stored.lastMessage->deleted;
            }
        }
        stored.peer = incoming.peer;
        stored.kind = incoming.kind;
        if (!left) {
            stored.name = incoming.name;
            stored.avatar = incoming.avatar;
            stored.members = incoming.members;
            model.hidden = false;
        }
        stored.myRole = incoming.myRole;
        stored.mutedUntil = incoming.mutedUntil;
        stored.blocked = incoming.blocked;
        // Sequence marks never go back. A stale room with a last seq of 5 leaves a stored 9 in
        // place.
        stored.lastSeq = std::max(stored.lastSeq, incoming.lastSeq);
        stored.myLastReadSeq = std::max(stored.myLastReadSeq, incoming.myLastReadSeq);
        stored.peerLastReadSeq = std::max(stored.peerLastReadSeq, incoming.peerLastReadSeq);
        // The room's time moves together with the preview, so a refused preview also leaves the
        // room's place in the list alone.
        if (take) {
            stored.lastMessage = incoming.lastMessage;
            stored.updatedAt = incoming.updatedAt;
        }
    }

    // Turns an existing row into the server's version. The client id, sender and room are left
    // alone, since the caller has already matched them. Deletion is sticky: once either side says
    // deleted, the content is dropped, but the kind and the system event are still taken from the
    // server.
    static void applyServer(ChatMessage& row, const ChatMessage& m) {
        const bool gone = row.deleted || m.deleted;
        row.id = m.id;
        row.seq = m.seq;
        row.createdAt = m.createdAt;
        row.status = MessageStatus::sent;
        row.deleted = gone;
        row.text = gone ? std::nullopt : m.text;
        row.media = gone ? QList<ChatMedia>() : m.media;
        row.outboxMedia.clear();
        row.kind = m.kind;
        row.system = m.system;
        row.replyTo = gone ? std::nullopt : m.replyTo;
        row.mentions = gone ? QList<qint64>() : m.mentions;
    }

    // For each message this finds the row to update or adds one, and afterwards rebuilds the
    // room's preview once from the newest message of the page.
    void storeServerMessages(qint64 roomId, const QList<ChatMessage>& page) {
        if (page.isEmpty()) {
            return;
        }
        // An index is kept instead of a pointer, because a later message of the page may grow the
        // vector and move its rows.
        std::optional<std::pair<qint64, std::size_t>> newest; // seq and row index
        for (ChatMessage m : page) {
            m.roomId = roomId;
            std::size_t index = 0;
            ModelRow* row = byKey(m.clientId);
            // Finds a message that was stored before under a key of its own. Its client id leads
            // to some other row, so a repeated delivery can be recognised just by room, seq, id
            // and sender. Without this each delivery would add another copy.
            const auto earlier = std::find_if(rows.begin(), rows.end(), [&](const ModelRow& r) {
                return r.message.roomId == roomId && r.message.seq == m.seq && r.message.id == m.id
                       && r.message.senderId == m.senderId;
            });
            // A row with the same client id is the same message when room and sender agree and it
            // is either still unsent or already has this server id. A sent row with another id is
            // a different message that happens to share the client id, and must not be
            // overwritten.
            if (row && row->message.roomId == roomId && row->message.senderId == m.senderId
                && (row->message.status != MessageStatus::sent || row->message.id == m.id)) {
                applyServer(row->message, m);
                index = std::size_t(row - rows.data());
            } else if (earlier != rows.end()) {
                applyServer(earlier->message, m);
                index = std::size_t(earlier - rows.begin());
            } else {
                // If the client id was found but belongs to another message, the new row gets a
                // key of its own. If it was free, the row is stored under it.
                rows.push_back(ModelRow{inserted(m), row != nullptr});
                index = rows.size() - 1;
            }
            // Pages may be reversed, so the newest message is found by seq and not by position.
            if (!newest || *m.seq > newest->first) {
                newest = {*m.seq, index};
            }
        }
        auto room = rooms.find(roomId);
        if (room == rooms.end()) {
            return;
        }
        ChatRoom& stored = room->second.room;
        // With a preview at seq 9, a page whose newest is 4 changes nothing in the room. An equal
        // seq goes on, so that a message deleted on the server since then also turns the preview
        // into a deleted one.
        if (stored.lastMessage && stored.lastMessage->seq > newest->first) {
            return;
        }
        // The preview is built from the stored row, not from the incoming message. If the row was
        // tombstoned locally, the delivered copy may still have its text, which must not come back
        // through the preview.
        const ChatMessage& row = rows[newest->second].message;
        stored.lastSeq = std::max(stored.lastSeq, newest->first);
        LastMessagePreview preview;
        preview.seq = *row.seq;
        preview.senderId = row.senderId;
        preview.kind = row.kind;
        preview.system = row.system;
        preview.text = row.text;
        for (const ChatMedia& item : row.media) {
            preview.media << ReplyMediaRef{item.kind, item.name};
        }
        preview.deleted = row.deleted;
        preview.createdAt = row.createdAt;
        stored.lastMessage = preview;
        stored.updatedAt = row.createdAt;
    }

    // A message that is already deleted on its first arrival is stored without content, by the
    // same rule as in `applyServer`.
    static ChatMessage inserted(const ChatMessage& m) {
        ChatMessage row = m;
        if (m.deleted) {
            row.text.reset();
            row.media.clear();
            row.replyTo.reset();
            row.mentions.clear();
        }
        return row;
    }

    // Returning false stands for the database error the store raises for a client id in use. It
    // returns before the room is touched, since a failed insert must not move the room's time.
    bool insertPending(const ChatMessage& m) {
        if (byKey(m.clientId)) {
            return false;
        }
        rows.push_back(ModelRow{m, false});
        if (auto room = rooms.find(m.roomId); room != rooms.end()) {
            room->second.room.updatedAt = m.createdAt;
        }
        return true;
    }

    // Deletes a message locally and returns the ids of its attachments. An id that is not found
    // gives an empty list and changes nothing but replies that quote it, as a reply can be stored
    // without the message it quotes.
    QList<QString> tombstone(qint64 roomId, const QString& id) {
        QList<QString> mediaIds;
        const auto first = std::find_if(rows.begin(), rows.end(),
                                        [&](const ModelRow& r) { return r.message.roomId == roomId && r.message.id == id; });
        if (first != rows.end() && first->message.status == MessageStatus::sent) {
            // The ids are collected before the loop below clears the media.
            for (const ChatMedia& item : first->message.media) {
                mediaIds << item.id;
            }
        }
        for (ModelRow& r : rows) {
            if (r.message.roomId != roomId) {
                continue;
            }
            if (r.message.id == id) {
                r.message.text.reset();
                r.message.media.clear();
                r.message.outboxMedia.clear();
                r.message.replyTo.reset();
                r.message.mentions.clear();
                r.message.deleted = true;
            }
            // Ids are compared exactly, case included. `serverWrites` sometimes quotes an id in
            // upper case, and such a reply must keep its quote.
            if (r.message.replyTo && r.message.replyTo->id == id) {
                r.message.replyTo = ReplyPreview{.id = id, .deleted = true};
            }
        }
        auto room = rooms.find(roomId);
        // The preview is matched by seq, since it holds no message id. Just its seq, sender and
        // time are kept, and the kind returns to its default. The room's `updatedAt` is left
        // alone, so deleting a message does not move the room in the list.
        if (room != rooms.end() && first != rows.end() && room->second.room.lastMessage
            && first->message.seq == room->second.room.lastMessage->seq) {
            LastMessagePreview& last = *room->second.room.lastMessage;
            LastMessagePreview tombstone;
            tombstone.seq = last.seq;
            tombstone.senderId = last.senderId;
            tombstone.createdAt = last.createdAt;
            tombstone.deleted = true;
            last = tombstone;
        }
        return mediaIds;
    }

    void eraseRows(const std::function<bool(const ModelRow&)>& match) {
        rows.erase(std::remove_if(rows.begin(), rows.end(), match), rows.end());
    }

    // The count limits sent messages alone; the unsent ones of the room are all added after them.
    // With seqs 1 to 5, one draft and a count of 3, the page is 3, 4, 5 and the draft.
    QList<ChatMessage> loadMessages(qint64 roomId, int count) const {
        std::vector<const ModelRow*> sent;
        std::vector<std::pair<std::size_t, const ModelRow*>> unsent;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].message.roomId != roomId) {
                continue;
            }
            // Having a seq is what separates the two groups, so failed messages are listed among
            // the unsent ones.
            if (rows[i].message.seq) {
                sent.push_back(&rows[i]);
            } else {
                unsent.emplace_back(i, &rows[i]);
            }
        }
        std::sort(sent.begin(), sent.end(), [](auto* a, auto* b) { return *a->message.seq > *b->message.seq; });
        if (int(sent.size()) > count) {
            sent.resize(count);
        }
        std::reverse(sent.begin(), sent.end());
        // Times are compared as ISO text. The stable sort keeps insertion order for equal times,
        // which happen often because `tick` gives each time twice.
        std::stable_sort(unsent.begin(), unsent.end(), [](const auto& a, const auto& b) {
            return a.second->message.createdAt.toIsoString() < b.second->message.createdAt.toIsoString();
        });
        QList<ChatMessage> page;
        for (const ModelRow* row : sent) {
            page << masked(*row);
        }
        for (const auto& [index, row] : unsent) {
            page << masked(*row);
        }
        return page;
    }

    // Covers all rooms and leaves failed messages out. The client ids need no masking here, as a
    // pending row is always stored under its own client id.
    QList<ChatMessage> pendingMessages() const {
        std::vector<const ModelRow*> pending;
        for (const ModelRow& row : rows) {
            if (row.message.status == MessageStatus::pending) {
                pending.push_back(&row);
            }
        }
        std::stable_sort(pending.begin(), pending.end(), [](auto* a, auto* b) {
            return a->message.createdAt.toIsoString() < b->message.createdAt.toIsoString();
        });
        QList<ChatMessage> list;
        for (const ModelRow* row : pending) {
            list << row->message;
        }
        return list;
    }

    QList<qint64> roomList() const {
        std::vector<const ModelRoom*> shown;
        for (const auto& [id, model] : rooms) {
            // A room without any last message still appears while it holds a pending or failed
            // message, so a first draft is not lost from view.
            const bool unsent = std::any_of(rows.begin(), rows.end(), [&](const ModelRow& r) {
                return r.message.roomId == id && r.message.status != MessageStatus::sent;
            });
            if (!model.hidden && (model.room.lastMessage || unsent)) {
                shown.push_back(&model);
            }
        }
        // The latest room comes first; of two with equal time, the one with the higher id.
        std::sort(shown.begin(), shown.end(), [](const ModelRoom* a, const ModelRoom* b) {
            const QString ta = a->room.updatedAt.toIsoString();
            const QString tb = b->room.updatedAt.toIsoString();
            return ta != tb ? ta > tb : a->room.id > b->room.id;
        });
        QList<qint64> ids;
        for (const ModelRoom* model : shown) {
            ids << model->room.id;
        }
        return ids;
    }

    // A row under a key of its own is compared without its key.
    static ChatMessage masked(const ModelRow& row) {
        ChatMessage message = row.message;
        // The model cannot know which key the store chose, so a fixed text takes its place.
        // `check` puts the same text into the store's message before comparing.
        if (row.ownKey) {
            message.clientId = u"(own key)"_s;
        }
        return message;
    }
};

class ChatStoreModel : public ChatStoreFixture {
protected:
    static constexpr int kRooms = 6;
    // Four direct rooms share three peers: `(id - 1) % 3` gives 10, 11, 12 and 10 again. Rooms 1
    // and 4 thus have the same peer, which lets the steps about a peer change more than one room.
    static constexpr qint64 kPeers[] = {10, 11, 12};

    explicit ChatStoreModel() { open(); }

    // Stops at the first step that fails, because every later comparison would fail as a
    // consequence. The trace names the seed, the step and what was done, but covers just `check`,
    // as the description exists only after the step has run.
    void runSequence(quint32 seed, int steps) {
        m_random.seed(seed);
        for (int step = 0; step < steps; ++step) {
            const QString what = doStep();
            SCOPED_TRACE(u"seed %1 step %2: %3"_s.arg(seed).arg(step).arg(what).toStdString());
            check();
            if (HasFatalFailure() || HasFailure()) {
                return;
            }
        }
    }

    // The result lies from 0 to `bound - 1`, so the bound must be at least 1. Callers that choose
    // from a list check first that it is not empty.
    int pick(int bound) { return int(m_random.bounded(bound)); }
    bool chance(int percent) { return pick(100) < percent; }
    qint64 anyRoom() { return 1 + pick(kRooms); }
    // Two calls in a row give the same time: 0, 0, 1, 1 and so on. The ties make the order among
    // equal times part of what is tested.
    Timestamp tick() { return at(m_clock++ / 2); }

    QString doStep() {
        // The limits are cumulative percentages: 4 reopen the database, 10 upsert a room, 16
        // change the server, 18 deliver a page, 12 insert a draft, 12 act on an unsent message, 6
        // tombstone, and the remaining 22 act on a room.
        const int kind = pick(100);
        if (kind < 4) {
            // The model is not touched, so the check after this step shows that all of the state
            // survives closing the database.
            reopen();
            return u"reopen"_s;
        }
        if (kind < 14) {
            return upsertRoom();
        }
        if (kind < 30) {
            return serverWrites();
        }
        if (kind < 48) {
            return deliverPage();
        }
        if (kind < 60) {
            return insertPending();
        }
        if (kind < 72) {
            return unsentStep();
        }
        if (kind < 78) {
            return tombstone();
        }
        return roomStep();
    }

    // Rooms 1 to 4 are direct rooms with one of three peers; 5 and 6 are groups.
    ChatRoom serverRoom(qint64 id) {
        ChatRoom room = id <= 4 ? directRoom(id, kPeers[(id - 1) % 3]) : groupRoom(id, u"Group %1"_s.arg(id));
        if (room.kind == ChatKind::group && chance(25)) {
            room.myRole.reset();
        }
        if (room.kind == ChatKind::group && chance(50)) {
            room.members.removeLast();
            room.name = u"Renamed %1"_s.arg(pick(3));
        }
        const auto& log = m_server[id];
        // Mostly the room is up to date, otherwise it lags behind. For a log of 5 messages the lag
        // is 0 to 4, so the last seq is 1 to 5. An empty log gives 0 and never reaches `pick`.
        room.lastSeq = log.size() - (log.isEmpty() || chance(70) ? 0 : pick(int(log.size())));
        // Sometimes the preview is left out although there are messages, to show that a stored
        // preview survives such a room.
        if (room.lastSeq > 0 && chance(85)) {
            const ChatMessage& last = log[room.lastSeq - 1].message;
            LastMessagePreview preview;
            preview.seq = *last.seq;
            preview.senderId = last.senderId;
            preview.text = last.deleted ? std::nullopt : last.text;
            preview.deleted = last.deleted;
            preview.createdAt = last.createdAt;
            room.lastMessage = preview;
            room.updatedAt = preview.createdAt;
        } else {
            room.updatedAt = tick();
        }
        // Adding 1 makes the last seq itself possible and keeps the bound valid for a room without
        // messages.
        room.myLastReadSeq = pick(int(room.lastSeq) + 1);
        room.peerLastReadSeq = pick(int(room.lastSeq) + 1);
        const int blocked = pick(4);
        room.blocked = blocked == 0 ? std::optional(BlockedBy::me) : blocked == 1 ? std::optional(BlockedBy::them) : std::nullopt;
        room.mutedUntil = chance(20) ? std::optional(u"forever"_s) : std::nullopt;
        room.lastDeletedAt = u"2026-01-01T00:00:00Z"_s;
        return room;
    }

    QString upsertRoom() {
        const ChatRoom room = serverRoom(anyRoom());
        run(store().upsertRoom(room));
        m_model.upsertRoom(room);
        return u"upsert room %1"_s.arg(room.id);
    }

    // The server takes a new message (maybe the confirmation of one of mine) or
    // deletes one of its history.
    QString serverWrites() {
        const qint64 roomId = anyRoom();
        auto& log = m_server[roomId];
        // The deletion changes just the log. The store and the model learn of it when a page or a
        // room with this message is taken from the server later.
        if (!log.isEmpty() && chance(20)) {
            ChatMessage& gone = log[pick(int(log.size()))].message;
            gone.deleted = true;
            return u"server deletes %1"_s.arg(*gone.id);
        }
        const qint64 seq = log.size() + 1;
        const qint64 senders[] = {kMe, 10, 11, 12};
        ChatMessage m = serverMessage(roomId, seq, senders[pick(4)]);
        m.id = u"r%1s%2"_s.arg(roomId).arg(seq);
        m.createdAt = tick();
        QStringList mine;
        // The model tells which of my messages in this room are still unsent, so the new server
        // message can confirm one of them by its client id.
        for (const ModelRow& row : m_model.rows) {
            if (row.message.roomId == roomId && m_model.isUnsent(row)) {
                mine << row.message.clientId;
            }
        }
        if (m.senderId == kMe && !mine.isEmpty() && chance(70)) {
            m.clientId = mine[pick(int(mine.size()))];
        } else if (chance(15)) {
            // A client id that may stand elsewhere: another room's, another sender's, mine.
            m.clientId = chance(50) ? u"shared-%1"_s.arg(pick(3)) : u"p%1"_s.arg(pick(std::max(1, m_nextPending)));
        }
        if (chance(20)) {
            m.media = {media(u"md-%1-%2"_s.arg(roomId).arg(seq), ChatMediaKind(pick(4)), pick(500))};
        }
        if (chance(10)) {
            m.kind = MessageKind::system;
            m.system = SystemEvent{u"renamed"_s, m.senderId, {kMe}, std::nullopt};
        }
        if (!log.isEmpty() && chance(25)) {
            const QString quoted = *log[pick(int(log.size()))].message.id;
            // An upper-case id differs from every id in the log, so this quote must stay untouched
            // when the message it resembles is tombstoned.
            m.replyTo = ReplyPreview{.id = chance(20) ? quoted.toUpper() : quoted, .senderId = 2, .text = u"q"_s};
        }
        if (chance(15)) {
            m.mentions = {kMe, 11};
        }
        log << ServerEntry{m};
        return u"server takes %1 as %2"_s.arg(*m.id, m.clientId);
    }

    QString deliverPage() {
        const qint64 roomId = anyRoom();
        const auto& log = m_server[roomId];
        if (log.isEmpty()) {
            return u"nothing to deliver"_s;
        }
        QList<ChatMessage> page;
        // A page is up to four neighbouring messages, cut off at the end of the log: of 5 entries,
        // a page of 4 from index 3 holds just 3 and 4. Positions are chosen anew each time, so
        // messages come repeatedly and with holes between them.
        const int from = pick(int(log.size()));
        const int count = 1 + pick(4);
        for (int i = from; i < std::min<int>(int(log.size()), from + count); ++i) {
            page << log[i].message;
        }
        if (chance(30)) {
            std::reverse(page.begin(), page.end());
        }
        run(store().storeServerMessages(roomId, page));
        m_model.storeServerMessages(roomId, page);
        return u"deliver %1 of room %2 from %3"_s.arg(page.size()).arg(roomId).arg(from);
    }

    QString insertPending() {
        const qint64 roomId = anyRoom();
        // Now and then an id already given out is used again. That fails while a row still has it,
        // and succeeds if the row has since been taken or deleted; the model decides which is
        // expected.
        const QString clientId = chance(10) && m_nextPending > 0 ? u"p%1"_s.arg(pick(m_nextPending))
                                                                 : u"p%1"_s.arg(m_nextPending++);
        ChatMessage m = pendingMessage(roomId, clientId, 0, u"draft %1"_s.arg(clientId));
        m.createdAt = tick();
        if (chance(30)) {
            OutboxMedia file = outboxFile(u"%1/photo.jpg"_s.arg(clientId));
            // A file at a quite different path is stored as well, so both kinds of path must come
            // back from the database as they went in.
            if (chance(30)) {
                file.file.path = u"/elsewhere/%1.jpg"_s.arg(clientId);
            }
            m.outboxMedia = {file};
        }
        if (chance(20)) {
            m.replyTo = ReplyPreview{.id = u"r%1s1"_s.arg(roomId), .text = u"q"_s};
        }
        bool stored = true;
        try {
            run(store().insertPending(m));
        } catch (const DatabaseError&) {
            stored = false;
        }
        // The model's insert runs here in every case, and must accept the message exactly when the
        // store did.
        EXPECT_EQ(stored, m_model.insertPending(m)) << clientId.toStdString();
        return u"insert pending %1 in room %2"_s.arg(clientId).arg(roomId);
    }

    QString unsentStep() {
        if (m_nextPending == 0) {
            return u"no client id yet"_s;
        }
        // The id may belong to a pending, failed, sent or removed message, so many of these steps
        // must have no effect. `row` is null when no row is stored under it.
        const QString clientId = u"p%1"_s.arg(pick(m_nextPending));
        ModelRow* row = m_model.byKey(clientId);
        const auto status = [&](MessageStatus wanted) { return row && row->message.status == wanted; };
        switch (pick(6)) {
        case 0: {
            const bool forget = chance(50);
            run(store().markFailed(clientId, forget));
            if (status(MessageStatus::pending)) {
                row->message.status = MessageStatus::failed;
                // Without forgetting, the uploaded ids and the failure count stay as they are. A
                // retry, in the next case, keeps the ids but sets the count back to 0.
                for (OutboxMedia& item : row->message.outboxMedia) {
                    if (forget) {
                        item.mediaId.reset();
                        item.thumbId.reset();
                        item.failures = 0;
                    }
                }
            }
            return u"mark failed %1"_s.arg(clientId);
        }
        case 1:
            run(store().retryFailed(clientId));
            if (status(MessageStatus::failed)) {
                row->message.status = MessageStatus::pending;
                for (OutboxMedia& item : row->message.outboxMedia) {
                    item.failures = 0;
                }
            }
            return u"retry %1"_s.arg(clientId);
        case 2: {
            const auto taken = run(store().takeUnsent(clientId));
            std::optional<ChatMessage> expected;
            if (row && m_model.isUnsent(*row)) {
                // Copied before the row is erased, as `row` no longer points to this message
                // afterwards.
                expected = row->message;
                m_model.eraseRows([&](const ModelRow& r) { return &r == row; });
            }
            EXPECT_EQ(taken, expected);
            return u"take %1"_s.arg(clientId);
        }
        case 3: {
            const int deleted = run(store().deletePending(clientId));
            EXPECT_EQ(deleted, status(MessageStatus::pending) ? 1 : 0);
            if (status(MessageStatus::pending)) {
                m_model.eraseRows([&](const ModelRow& r) { return &r == row; });
            }
            return u"delete pending %1"_s.arg(clientId);
        }
        case 4: {
            OutboxMedia uploaded = outboxFile(u"%1/photo.jpg"_s.arg(clientId));
            uploaded.mediaId = u"up-%1"_s.arg(clientId);
            uploaded.failures = 1 + pick(3);
            run(store().replaceOutboxMedia(clientId, 0, uploaded));
            // The whole attachment is replaced, its path included. A message without attachments
            // has no index 0, and the store must then do nothing.
            if (status(MessageStatus::pending) && !row->message.outboxMedia.isEmpty()) {
                row->message.outboxMedia[0] = uploaded;
            }
            return u"replace outbox media of %1"_s.arg(clientId);
        }
        default: {
            const qint64 roomId = anyRoom();
            run(store().deleteRoomPending(roomId));
            m_model.eraseRows([&](const ModelRow& r) {
                return r.message.roomId == roomId && r.message.status == MessageStatus::pending;
            });
            return u"delete pending of room %1"_s.arg(roomId);
        }
        }
    }

    QString tombstone() {
        const qint64 roomId = anyRoom();
        const auto& log = m_server[roomId];
        // The made-up id belongs to no message, since real ones end in a number. It would match
        // ids such as "r1s4" if the underscore were read as a pattern character.
        const QString id = log.isEmpty() || chance(10) ? u"r%1s_"_s.arg(roomId) : *log[pick(int(log.size()))].message.id;
        EXPECT_EQ(run(store().tombstoneMessage(roomId, id)), m_model.tombstone(roomId, id));
        return u"tombstone %1"_s.arg(id);
    }

    QString roomStep() {
        const qint64 roomId = anyRoom();
        auto room = m_model.rooms.find(roomId);
        // Null when the room is not stored. The store is called all the same, and must neither
        // fail nor create a room.
        ChatRoom* stored = room == m_model.rooms.end() ? nullptr : &room->second.room;
        switch (pick(8)) {
        case 0:
            run(store().hideRoom(roomId));
            if (stored) {
                room->second.hidden = true;
            }
            // The messages go even when there is no room row, as they can be stored without one.
            m_model.eraseRows([&](const ModelRow& r) { return r.message.roomId == roomId; });
            return u"hide %1"_s.arg(roomId);
        case 1: {
            const qint64 seq = pick(40);
            run(store().raiseMyRead(roomId, seq));
            if (stored) {
                // My read mark is capped at the last known seq, the peer's below is not. With a
                // last seq of 10 and a step to 25, mine becomes 10 and the peer's 25. Neither goes
                // down.
                stored->myLastReadSeq = std::max(stored->myLastReadSeq, std::min(seq, stored->lastSeq));
            }
            return u"raise my read of %1 to %2"_s.arg(roomId).arg(seq);
        }
        case 2: {
            const qint64 seq = pick(40);
            run(store().raisePeerRead(roomId, seq));
            if (stored) {
                stored->peerLastReadSeq = std::max(stored->peerLastReadSeq, seq);
            }
            return u"raise peer read of %1 to %2"_s.arg(roomId).arg(seq);
        }
        case 3:
            run(store().markBlockedByThem(roomId));
            // My own block is not overwritten by theirs, and the next case lifts just a block that
            // is theirs. `setPeerBlocked` further down, in contrast, sets whatever it is given.
            if (stored && !stored->blocked) {
                stored->blocked = BlockedBy::them;
            }
            return u"blocked by them %1"_s.arg(roomId);
        case 4:
            run(store().clearBlockedByThem(roomId));
            if (stored && stored->blocked == BlockedBy::them) {
                stored->blocked.reset();
            }
            return u"unblocked by them %1"_s.arg(roomId);
        case 5: {
            const qint64 peer = kPeers[pick(3)];
            const int choice = pick(3);
            const auto blocked = choice == 0 ? std::optional(BlockedBy::me) : choice == 1 ? std::optional(BlockedBy::them) : std::nullopt;
            run(store().setPeerBlocked(peer, blocked));
            for (auto& [id, model] : m_model.rooms) {
                if (model.room.peer && model.room.peer->id == peer) {
                    model.room.blocked = blocked;
                    // Blocking a peer myself also drops what was waiting to be sent in every room
                    // with them. Failed messages stay, and a block by the peer deletes nothing.
                    if (blocked == BlockedBy::me) {
                        m_model.eraseRows([&, id = id](const ModelRow& r) {
                            return r.message.roomId == id && r.message.status == MessageStatus::pending;
                        });
                    }
                }
            }
            return u"peer %1 blocked %2"_s.arg(peer).arg(choice);
        }
        case 6: {
            const qint64 peer = kPeers[pick(3)];
            const bool online = chance(50);
            run(store().setPeerOnline(peer, online));
            for (auto& [id, model] : m_model.rooms) {
                if (model.room.peer && model.room.peer->id == peer) {
                    model.room.peer->online = online;
                }
            }
            return u"peer %1 online %2"_s.arg(peer).arg(online);
        }
        default: {
            const auto& log = m_server[roomId];
            if (log.isEmpty()) {
                return u"no links to refresh"_s;
            }
            const QString id = *log[pick(int(log.size()))].message.id;
            // The part of the id after the "s" is the seq, so "r3s12" leads to "md-3-12", the
            // media id `serverWrites` gives. If the message has no attachment, nothing matches and
            // nothing changes.
            ChatMedia fresh = media(u"md-%1-%2"_s.arg(roomId).arg(id.section(u's', 1)), ChatMediaKind::image, 900 + pick(50));
            run(store().updateMediaLinks(roomId, id, {fresh, media(u"unknown"_s)}));
            for (ModelRow& row : m_model.rows) {
                if (row.message.roomId == roomId && row.message.id == id && !row.message.deleted) {
                    for (ChatMedia& item : row.message.media) {
                        if (item.id == fresh.id) {
                            // The stored attachment is replaced as a whole, kind included. The
                            // room's preview keeps the kind it was built with, and the model
                            // leaves it so.
                            item = fresh;
                        }
                    }
                }
            }
            return u"refresh links of %1"_s.arg(id);
        }
        }
    }

    void check() {
        ASSERT_EQ(roomIds(run(store().roomList())), m_model.roomList());
        // Goes one past the last room, to an id no step ever uses, which must be unknown, not
        // hidden and without messages.
        for (qint64 id = 1; id <= kRooms + 1; ++id) {
            const auto model = m_model.rooms.find(id);
            const std::optional<ChatRoom> expected =
                model == m_model.rooms.end() ? std::nullopt : std::optional(model->second.room);
            ASSERT_EQ(run(store().roomById(id)), expected) << "room " << id;
            ASSERT_EQ(run(store().isRoomHidden(id)), model != m_model.rooms.end() && model->second.hidden);
            // The small count tests the cut to the newest messages, the large one reads everything
            // the room has.
            for (int count : {3, 1000}) {
                QList<ChatMessage> page = run(store().loadMessages(id, count));
                const QList<ChatMessage> wanted = m_model.loadMessages(id, count);
                ASSERT_EQ(page.size(), wanted.size()) << "room " << id;
                for (int i = 0; i < page.size(); ++i) {
                    if (wanted[i].clientId == u"(own key)"_s) {
                        // The store must have given the row some key. Which one is not compared,
                        // so the placeholder is copied over it before the pages are compared.
                        ASSERT_FALSE(page[i].clientId.isEmpty());
                        page[i].clientId = wanted[i].clientId;
                    }
                }
                ASSERT_EQ(page, wanted) << "room " << id << " count " << count;
            }
        }
        ASSERT_EQ(run(store().pendingMessages()), m_model.pendingMessages());
    }

    QRandomGenerator m_random;
    ChatModel m_model;
    std::map<qint64, QList<ServerEntry>> m_server;
    // Counts half steps of time, see `tick`. It is never reset, so times do not go back during a
    // run, even when the database is reopened.
    int m_clock = 0;
    // The number for the next new client id. Smaller numbers have been given out, though their
    // rows may be gone.
    int m_nextPending = 0;
};

} // namespace

TEST_F(ChatStoreModel, ALongRandomRunMatchesThePlainModel) {
    runSequence(20260301, 600);
}

TEST_F(ChatStoreModel, AnotherSeedMatchesThePlainModel) {
    // Another seed takes the same mix of steps in another order, and so reaches states the first
    // run may miss.
    runSequence(7, 600);
}
