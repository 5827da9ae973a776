#include "features/chat/ui/message_rows.h"

#include "core/l10n/app_localizations.h"
#include "features/chat/ui/chat_texts.h"

#include <algorithm>
#include <limits>

namespace ravolin {

namespace {

bool isOutboxComplete(const OutboxMedia& media) {
    return media.mediaId && (!media.file.thumbPath || media.thumbId);
}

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

bool canReplyTo(const ChatRoom& room, const ChatMessage& message) {
    return message.id && !message.deleted && message.kind == MessageKind::text && !room.isLeftGroup() && !room.blocked &&
           !(room.peer && room.peer->deleted);
}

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

    bool operator==(const RowPlace&) const = default;
};

struct MessageRowBuilder::Cache {
    RoomLook look;
    struct Entry {
        RowPlace place;
        MessageRowPtr row;
    };
    // The previous build's rows, by row key.
    QHash<QString, Entry> rows;
};

MessageRowBuilder::MessageRowBuilder() : m_cache(std::make_unique<Cache>()) {}

MessageRowBuilder::~MessageRowBuilder() = default;

std::vector<MessageRowPtr> MessageRowBuilder::build(const AppLocalizations& texts, const ChatRoom& room,
                                                    const QList<ChatMessage>& messages, qint64 myId, const QDateTime& now,
                                                    const std::optional<QString>& highlightedClientId) {
    const RoomLook look{&texts, room.kind, room.peer, room.members, room.myRole, room.blocked, myId, now.toLocalTime().date()};
    if (!(look == m_cache->look)) {
        m_cache->rows.clear();
        m_cache->look = look;
    }
    const std::optional<Timestamp> newest = newestSeqTime(messages);
    const bool group = room.kind == ChatKind::group;
    std::vector<MessageRowPtr> rows;
    rows.reserve(std::size_t(messages.size()));
    QHash<QString, Cache::Entry> built;
    built.reserve(messages.size());
    LocalTimes times;
    // Names of the room's people, looked up once each.
    QHash<qint64, QString> names;
    const auto nameOf = [&](qint64 userId) -> const QString& {
        auto found = names.find(userId);
        if (found == names.end()) {
            found = names.insert(userId, memberDisplayName(texts, room, userId));
        }
        return *found;
    };
    qint64 olderDay = 0;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage& m = messages[i];
        const ChatMessage* older = i > 0 ? &messages[i - 1] : nullptr;
        const Timestamp shownAt = messageDisplayTime(m, newest);
        const LocalTimes::Local local = times.of(shownAt);
        const bool sameDayAsOlder = older && olderDay == local.day;
        olderDay = local.day;

        RowPlace place;
        place.rowKey = m.clientId;
        if (built.contains(place.rowKey)) {
            // Two rows never share a key, whatever the server sent.
            place.rowKey += QLatin1Char('#') + m.id.value_or(QString::number(i));
        }
        place.shownAt = shownAt.micros();
        place.startsDay = !sameDayAsOlder;
        place.continuesRun = older && older->senderId == m.senderId && older->kind != MessageKind::system && sameDayAsOlder;
        place.read = m.senderId == myId && m.seq && room.peerLastReadSeq >= *m.seq;
        place.highlighted = highlightedClientId == m.clientId;

        const auto previous = m_cache->rows.constFind(place.rowKey);
        if (previous != m_cache->rows.cend() && previous->place == place && previous->row->message == m) {
            rows.push_back(previous->row);
            built.insert(place.rowKey, *previous);
            continue;
        }

        auto row = std::make_shared<MessageRow>();
        row->rowKey = place.rowKey;
        row->message = m;
        if (place.startsDay) {
            row->daySeparator = dateSeparatorLabel(texts, shownAt.toDateTime(), now);
        }
        if (m.kind == MessageKind::system && m.system) {
            row->kind = MessageRow::Kind::systemLine;
            row->systemText = systemLineText(texts, room, *m.system, myId);
        } else {
            row->mine = m.senderId == myId;
            row->uploading = m.status == MessageStatus::pending &&
                             !std::all_of(m.outboxMedia.begin(), m.outboxMedia.end(), isOutboxComplete);
            row->showAvatarColumn = group && !row->mine;
            if (row->showAvatarColumn && !place.continuesRun) {
                row->senderName = nameOf(m.senderId);
                if (const std::optional<RoomMember> member = room.memberByUserId(m.senderId)) {
                    row->senderAvatar = member->avatar;
                }
            }
            row->read = place.read;
            if (m.replyTo && !m.deleted) {
                row->quote = quoteOf(texts, room, *m.replyTo, myId);
            }
            for (const qint64 mentioned : m.mentions) {
                row->mentionNames.append(nameOf(mentioned));
            }
            row->highlighted = place.highlighted;
            row->canReply = canReplyTo(room, m);
            row->timeText = LocalTimes::clockText(local);
        }
        rows.push_back(row);
        built.insert(place.rowKey, Cache::Entry{place, std::move(row)});
    }
    m_cache->rows = std::move(built);
    return rows;
}

std::vector<MessageRow> buildMessageRows(const AppLocalizations& texts, const ChatRoom& room,
                                         const QList<ChatMessage>& messages, qint64 myId, const QDateTime& now,
                                         const std::optional<QString>& highlightedClientId) {
    std::vector<MessageRow> rows;
    for (const MessageRowPtr& row : MessageRowBuilder().build(texts, room, messages, myId, now, highlightedClientId)) {
        rows.push_back(*row);
    }
    return rows;
}

} // namespace ravolin
