#include "features/chat/ui/message_rows.h"

#include "core/l10n/app_localizations.h"
#include "features/chat/ui/chat_texts.h"
#include "features/chat/ui/message_action_rules.h"

#include <QSet>
#include <algorithm>
#include <limits>

namespace ravolin {

namespace {

// Local days and clock times of many moments: each hour's offset from UTC is looked up
// once, which spares a time zone conversion per message of a long list.
class LocalTimes {
public:
    struct Local {
        // Days since 1970-01-01 in local time.
        qint64 day = 0;
        int minuteOfDay = 0;
    };

    Local of(const Timestamp& time) {
        const qint64 seconds = floorDiv(time.micros(), 1'000'000);
        const qint64 local = seconds + offsetAt(seconds);
        return Local{floorDiv(local, kDay), int((local - floorDiv(local, kDay) * kDay) / 60)};
    }

    static QString clockText(const Local& local) {
        return QStringLiteral("%1:%2").arg(local.minuteOfDay / 60, 2, 10, QLatin1Char('0')).arg(local.minuteOfDay % 60, 2, 10, QLatin1Char('0'));
    }

private:
    static constexpr qint64 kDay = 86'400;
    static constexpr qint64 kHour = 3'600;

    static qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

    static int offsetOf(qint64 seconds) {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toLocalTime().offsetFromUtc();
    }

    int offsetAt(qint64 seconds) {
        const qint64 hour = floorDiv(seconds, kHour);
        const auto found = m_hours.constFind(hour);
        if (found != m_hours.cend()) {
            return *found == kMixed ? offsetOf(seconds) : *found;
        }
        // An hour in which the offset changes is converted moment by moment.
        const int start = offsetOf(hour * kHour);
        const int end = offsetOf(hour * kHour + kHour - 1);
        m_hours.insert(hour, start == end ? start : kMixed);
        return start == end ? start : offsetOf(seconds);
    }

    static constexpr int kMixed = std::numeric_limits<int>::min();
    QHash<qint64, int> m_hours;
};

std::optional<Timestamp> newestSeqTime(const QList<ChatMessage>& messages) {
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->seq) {
            return it->createdAt;
        }
    }
    return std::nullopt;
}

QuotedReply quoteOf(const AppLocalizations& texts, const ChatRoom& room, const ReplyPreview& preview, qint64 myId) {
    QuotedReply quote;
    quote.messageId = preview.id;
    quote.deleted = preview.deleted;
    if (preview.senderId) {
        quote.senderName = *preview.senderId == myId ? (isMongolian(texts) ? QStringLiteral("Та") : QStringLiteral("You"))
                                                     : memberDisplayName(texts, room, *preview.senderId);
    }
    const QString text = preview.text.value_or(QString());
    quote.text = text.isEmpty() ? mediaSummaryText(texts, preview.media) : text;
    return quote;
}

} // namespace

// What rows take from the room and the moment: when any of it changes, every row is made anew.
struct RoomLook {
    const AppLocalizations* texts = nullptr;
    ChatKind kind = ChatKind::direct;
    std::optional<ChatPeer> peer;
    QList<RoomMember> members;
    std::optional<MemberRole> myRole;
    std::optional<BlockedBy> blocked;
    qint64 myId = 0;
    QDate today;
    bool callsOffered = false;

    bool operator==(const RoomLook&) const = default;
};

// What one row takes from its neighbours and the room's read pointer.
struct RowPlace {
    QString rowKey;
    qint64 shownAt = 0;
    bool startsDay = false;
    bool continuesRun = false;
    bool read = false;
    bool highlighted = false;
    std::optional<QString> uploadWait;

    bool operator==(const RowPlace&) const = default;
};

struct MessageRowBuilder::Cache {
    RoomLook look;
    struct Entry {
        RowPlace place;
        MessageRowPtr row;
    };
    // Every row built since the look last changed, by row key: a row comes back when its
    // message and place come back.
    QHash<QString, Entry> rows;

    // The previous build: its messages and rows, and what every row of it took from the
    // whole list. While these hold, a build whose messages are the previous ones with
    // others before or after them makes only the new rows and the row at each seam.
    QList<ChatMessage> messages;
    std::vector<MessageRowPtr> order;
    std::optional<Timestamp> newest;
    std::optional<qint64> peerLastReadSeq;
    std::optional<QString> highlighted;
    std::optional<QString> uploadWait;
    // Some row's key is not its client id (two messages shared one): those keys depend on
    // positions, which a page before them shifts.
    bool positionalKeys = false;
};

// Makes the rows of one build, one message at a time, reusing what the cache holds.
class MessageRowBuilder::RowMaker {
public:
    RowMaker(const AppLocalizations& texts, const ChatRoom& room, const QList<ChatMessage>& messages, qint64 myId,
             const QDateTime& now, const std::optional<QString>& highlighted, const std::optional<QString>& uploadWait,
             bool callsOffered, Cache& cache)
        : m_texts(texts), m_room(room), m_messages(messages), m_myId(myId), m_now(now), m_highlighted(highlighted),
          m_uploadWait(uploadWait), m_callsOffered(callsOffered), m_newest(newestSeqTime(messages)), m_cache(cache) {}

    const std::optional<Timestamp>& newest() const { return m_newest; }

    // The local day message i shows on.
    qint64 dayOf(qsizetype i) { return m_times.of(messageDisplayTime(m_messages[i], m_newest)).day; }

    // The row of message i under rowKey; olderDay is the day of message i - 1.
    Cache::Entry rowAt(qsizetype i, QString rowKey, qint64 olderDay) {
        const ChatMessage& m = m_messages[i];
        const ChatMessage* older = i > 0 ? &m_messages[i - 1] : nullptr;
        const Timestamp shownAt = messageDisplayTime(m, m_newest);
        const LocalTimes::Local local = m_times.of(shownAt);
        const bool sameDayAsOlder = older && olderDay == local.day;

        RowPlace place;
        place.rowKey = std::move(rowKey);
        place.shownAt = shownAt.micros();
        place.startsDay = !sameDayAsOlder;
        place.continuesRun = older && older->senderId == m.senderId && older->kind != MessageKind::system && sameDayAsOlder;
        place.read = m.senderId == m_myId && m.seq && m_room.peerLastReadSeq >= *m.seq;
        place.highlighted = m_highlighted == m.clientId;
        if (isStillUploading(m) && !m.deleted) {
            place.uploadWait = m_uploadWait;
        }

        const auto previous = m_cache.rows.constFind(place.rowKey);
        if (previous != m_cache.rows.cend() && previous->place == place && previous->row->message == m) {
            return *previous;
        }
        return Cache::Entry{place, makeRow(m, place, shownAt, local)};
    }

private:
    MessageRowPtr makeRow(const ChatMessage& m, const RowPlace& place, const Timestamp& shownAt,
                          const LocalTimes::Local& local) {
        auto row = std::make_shared<MessageRow>();
        row->rowKey = place.rowKey;
        row->message = m;
        if (place.startsDay) {
            row->daySeparator = dateSeparatorLabel(m_texts, shownAt.toDateTime(), m_now);
        }
        if (m.kind == MessageKind::system && m.system && m.system->type == QStringLiteral("call")) {
            row->kind = MessageRow::Kind::callCard;
            row->callCard = callEventCard(m_texts, *m.system, m_myId, LocalTimes::clockText(local), m_callsOffered);
            row->mine = row->callCard->mine;
            return row;
        }
        if (m.kind == MessageKind::system && m.system) {
            row->kind = MessageRow::Kind::systemLine;
            row->systemText = systemLineText(m_texts, m_room, *m.system, m_myId);
            return row;
        }
        row->mine = m.senderId == m_myId;
        row->uploading = isStillUploading(m);
        row->uploadWait = place.uploadWait;
        row->showAvatarColumn = m_room.kind == ChatKind::group && !row->mine;
        if (row->showAvatarColumn && !place.continuesRun) {
            row->senderName = nameOf(m.senderId);
            if (const std::optional<RoomMember> member = m_room.memberByUserId(m.senderId)) {
                row->senderAvatar = member->avatar;
            }
        }
        row->read = place.read;
        if (m.replyTo && !m.deleted) {
            row->quote = quoteOf(m_texts, m_room, *m.replyTo, m_myId);
        }
        for (const qint64 mentioned : m.mentions) {
            row->mentionNames.append(nameOf(mentioned));
        }
        row->highlighted = place.highlighted;
        row->canReply = canReplyTo(m_room, m);
        row->timeText = LocalTimes::clockText(local);
        return row;
    }

    // Names of the room's people, looked up once each.
    const QString& nameOf(qint64 userId) {
        auto found = m_names.find(userId);
        if (found == m_names.end()) {
            found = m_names.insert(userId, memberDisplayName(m_texts, m_room, userId));
        }
        return *found;
    }

    const AppLocalizations& m_texts;
    const ChatRoom& m_room;
    const QList<ChatMessage>& m_messages;
    qint64 m_myId;
    const QDateTime& m_now;
    const std::optional<QString>& m_highlighted;
    const std::optional<QString>& m_uploadWait;
    bool m_callsOffered;
    std::optional<Timestamp> m_newest;
    Cache& m_cache;
    LocalTimes m_times;
    QHash<qint64, QString> m_names;
};

MessageRowBuilder::MessageRowBuilder() : m_cache(std::make_unique<Cache>()) {}

MessageRowBuilder::~MessageRowBuilder() = default;

std::vector<MessageRowPtr> MessageRowBuilder::build(const AppLocalizations& texts, const ChatRoom& room,
                                                    const QList<ChatMessage>& messages, qint64 myId, const QDateTime& now,
                                                    const std::optional<QString>& highlightedClientId) {
    const RoomLook look{&texts, room.kind, room.peer, room.members, room.myRole, room.blocked, myId, now.toLocalTime().date(),
                        m_callsOffered};
    if (!(look == m_cache->look)) {
        *m_cache = Cache();
        m_cache->look = look;
    }
    const std::optional<QString> uploadWait =
        m_uploadWait ? std::optional(sendAgainAtText(texts, m_uploadWait->until, m_uploadWait->quota, m_uploadWait->storageFull, now))
                     : std::nullopt;
    RowMaker maker(texts, room, messages, myId, now, highlightedClientId, uploadWait, m_callsOffered, *m_cache);
    std::optional<std::vector<MessageRowPtr>> rows =
        m_cache->uploadWait == uploadWait ? buildAroundPrevious(maker, room, messages, highlightedClientId) : std::nullopt;
    if (!rows) {
        rows = buildAll(maker, messages);
    }
    m_cache->messages = messages;
    m_cache->order = *rows;
    m_cache->newest = maker.newest();
    m_cache->peerLastReadSeq = room.peerLastReadSeq;
    m_cache->highlighted = highlightedClientId;
    m_cache->uploadWait = uploadWait;
    return std::move(*rows);
}

std::vector<MessageRowPtr> MessageRowBuilder::buildAll(RowMaker& maker, const QList<ChatMessage>& messages) {
    std::vector<MessageRowPtr> rows;
    rows.reserve(std::size_t(messages.size()));
    QHash<QString, Cache::Entry> built;
    built.reserve(messages.size());
    bool positionalKeys = false;
    qint64 olderDay = 0;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage& m = messages[i];
        QString rowKey = m.clientId;
        if (built.contains(rowKey)) {
            // Two rows never share a key, whatever the server sent.
            rowKey += QLatin1Char('#') + m.id.value_or(QString::number(i));
            positionalKeys = true;
        }
        Cache::Entry entry = maker.rowAt(i, std::move(rowKey), olderDay);
        olderDay = maker.dayOf(i);
        rows.push_back(entry.row);
        built.insert(entry.place.rowKey, std::move(entry));
    }
    m_cache->rows = std::move(built);
    m_cache->positionalKeys = positionalKeys;
    return rows;
}

std::optional<std::vector<MessageRowPtr>> MessageRowBuilder::buildAroundPrevious(
    RowMaker& maker, const ChatRoom& room, const QList<ChatMessage>& messages,
    const std::optional<QString>& highlightedClientId) {
    Cache& cache = *m_cache;
    const QList<ChatMessage>& before = cache.messages;
    const qsizetype kept = before.size();
    if (kept == 0 || cache.positionalKeys || kept > messages.size() || cache.peerLastReadSeq != room.peerLastReadSeq ||
        cache.highlighted != highlightedClientId) {
        return std::nullopt;
    }
    // The previous messages must come back as one unchanged run, after the new older ones.
    qsizetype head = 0;
    const qsizetype lastHead = messages.size() - kept;
    while (head <= lastHead && messages[head].clientId != before.front().clientId) {
        ++head;
    }
    if (head > lastHead) {
        return std::nullopt;
    }
    // A new newest sent message moves unsent ones, which show at its time.
    const bool newestMoved = maker.newest() != cache.newest;
    for (qsizetype i = 0; i < kept; ++i) {
        const ChatMessage& m = messages[head + i];
        if ((newestMoved && !m.seq) || !(m == before[i])) {
            return std::nullopt;
        }
    }
    // A new message whose client id is taken gets a key that depends on its position.
    QSet<QString> added;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (i == head) {
            i += kept - 1;
            continue;
        }
        const QString& clientId = messages[i].clientId;
        if (cache.rows.contains(clientId) || added.contains(clientId)) {
            return std::nullopt;
        }
        added.insert(clientId);
    }
    std::vector<MessageRowPtr> rows;
    rows.reserve(std::size_t(messages.size()));
    const auto add = [&](qsizetype i, qint64 olderDay) {
        Cache::Entry entry = maker.rowAt(i, messages[i].clientId, olderDay);
        rows.push_back(entry.row);
        cache.rows.insert(entry.place.rowKey, std::move(entry));
    };
    // The new older rows, then the previous first row, which now has one before it.
    qint64 olderDay = 0;
    for (qsizetype i = 0; i <= head; ++i) {
        add(i, olderDay);
        olderDay = maker.dayOf(i);
    }
    rows.insert(rows.end(), cache.order.begin() + 1, cache.order.end());
    // The new newer rows, the first after the previous last.
    for (qsizetype i = head + kept; i < messages.size(); ++i) {
        add(i, maker.dayOf(i - 1));
    }
    return rows;
}

std::vector<MessageRow> buildMessageRows(const AppLocalizations& texts, const ChatRoom& room,
                                         const QList<ChatMessage>& messages, qint64 myId, const QDateTime& now,
                                         const std::optional<QString>& highlightedClientId, bool callsOffered,
                                         const std::optional<UploadWait>& uploadWait) {
    std::vector<MessageRow> rows;
    MessageRowBuilder builder;
    builder.setCallsOffered(callsOffered);
    builder.setUploadWait(uploadWait);
    for (const MessageRowPtr& row : builder.build(texts, room, messages, myId, now, highlightedClientId)) {
        rows.push_back(*row);
    }
    return rows;
}

} // namespace ravolin
