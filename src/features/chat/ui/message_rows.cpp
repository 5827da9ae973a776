#include "features/chat/ui/message_rows.h"

#include "core/l10n/app_localizations.h"
#include "features/chat/ui/chat_texts.h"

#include <QSet>
#include <algorithm>

namespace ravolin {

namespace {

bool isOutboxComplete(const OutboxMedia& media) {
    return media.mediaId && (!media.file.thumbPath || media.thumbId);
}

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

std::vector<MessageRow> buildMessageRows(const AppLocalizations& texts, const ChatRoom& room,
                                         const QList<ChatMessage>& messages, qint64 myId, const QDateTime& now,
                                         const std::optional<QString>& highlightedClientId) {
    const std::optional<Timestamp> newest = newestSeqTime(messages);
    const bool group = room.kind == ChatKind::group;
    std::vector<MessageRow> rows;
    rows.reserve(std::size_t(messages.size()));
    QSet<QString> keys;
    keys.reserve(messages.size());
    QDateTime olderTime;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage& m = messages[i];
        const ChatMessage* older = i > 0 ? &messages[i - 1] : nullptr;
        const QDateTime shownAt = messageDisplayTime(m, newest).toDateTime();
        const bool sameDayAsOlder = older && isSameLocalDay(olderTime, shownAt);

        MessageRow row;
        row.rowKey = m.clientId;
        if (keys.contains(row.rowKey)) {
            // Two rows never share a key, whatever the server sent.
            row.rowKey += QLatin1Char('#') + m.id.value_or(QString::number(i));
        }
        keys.insert(row.rowKey);
        row.message = m;
        if (!sameDayAsOlder) {
            row.daySeparator = dateSeparatorLabel(texts, shownAt, now);
        }
        if (m.kind == MessageKind::system && m.system) {
            row.kind = MessageRow::Kind::systemLine;
            row.systemText = systemLineText(texts, room, *m.system, myId);
        } else {
            row.mine = m.senderId == myId;
            row.uploading = m.status == MessageStatus::pending &&
                            !std::all_of(m.outboxMedia.begin(), m.outboxMedia.end(), isOutboxComplete);
            const bool continuesRun =
                older && older->senderId == m.senderId && older->kind != MessageKind::system && sameDayAsOlder;
            row.showAvatarColumn = group && !row.mine;
            if (row.showAvatarColumn && !continuesRun) {
                row.senderName = memberDisplayName(texts, room, m.senderId);
                if (const std::optional<RoomMember> member = room.memberByUserId(m.senderId)) {
                    row.senderAvatar = member->avatar;
                }
            }
            row.read = row.mine && m.seq && room.peerLastReadSeq >= *m.seq;
            if (m.replyTo && !m.deleted) {
                row.quote = quoteOf(texts, room, *m.replyTo, myId);
            }
            for (const qint64 mentioned : m.mentions) {
                row.mentionNames.append(memberDisplayName(texts, room, mentioned));
            }
            row.highlighted = highlightedClientId == m.clientId;
            row.canReply = canReplyTo(room, m);
            row.timeText = shownAt.toLocalTime().toString(QStringLiteral("HH:mm"));
        }
        olderTime = shownAt;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace ravolin
