#include "features/notifications/activity_items.h"

#include "core/l10n/app_localizations.h"
#include "core/settings/settings_providers.h"
#include "core/state/consumer.h"
#include "features/calls/call_log_rows.h"
#include "features/calls/call_texts.h"
#include "features/calls/missed_calls.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/ui/chat_texts.h"
#include "features/people/people_api.h"

namespace ravolin {

namespace {

// How long a missed call stays in the list: seven days, in microseconds.
constexpr qint64 kMissedCallWindowMicros = 7LL * 24 * 60 * 60 * 1000 * 1000;

QString pick(const AppLocalizations& texts, const QString& english, const QString& mongolian) {
    return isMongolian(texts) ? mongolian : english;
}

QString friendRequestsCountText(const AppLocalizations& texts, qsizetype count) {
    if (isMongolian(texts)) {
        return QString::number(count) + QStringLiteral(" найзын хүсэлт байна");
    }
    return count == 1 ? QStringLiteral("1 friend request") : QString::number(count) + QStringLiteral(" friend requests");
}

std::optional<Timestamp> createdAtOf(const DirectCallLogEntry& entry) {
    if (!entry.call.createdAt) {
        return std::nullopt;
    }
    return Timestamp::fromDateTime(*entry.call.createdAt);
}

void appendChatItems(QList<ActivityItem>& items, const AppLocalizations& texts, const ActivityChats& chats,
                     const QDateTime& now) {
    for (const ChatRoom& room : chats.rooms) {
        if (room.myLastReadSeq >= room.lastSeq || room.isMutedAt(now)) {
            continue;
        }
        ActivityItem item;
        item.kind = AppNotificationKind::unreadChats;
        item.title = chatRoomTitle(texts, room);
        item.subtitle = lastMessagePreview(texts, room, chats.myUserId);
        item.count = room.lastSeq - room.myLastReadSeq;
        item.id = room.id;
        if (room.lastMessage) {
            item.time = room.lastMessage->createdAt;
        }
        items.append(std::move(item));
    }
}

QList<ActivityItem> missedCallItems(const ActivityInputs& inputs, const AppLocalizations& texts, Timestamp now) {
    QList<ActivityItem> items;
    for (const DirectCallLogEntry& entry : inputs.missedCalls) {
        if (!isUnreadMissedCall(inputs.readMarks, entry, now)) {
            continue;
        }
        const CallLogEntry logEntry = entry;
        ActivityItem item;
        item.kind = AppNotificationKind::missedCall;
        item.title = callLogEntryName(texts, logEntry);
        item.subtitle = callSummaryText(texts, logEntry);
        item.count = 1;
        item.id = entry.call.roomId;
        item.time = createdAtOf(entry);
        item.call = entry;
        items.append(std::move(item));
    }
    return items;
}

// Chats keep their order; each call goes before the first chat it is newer than, and a
// chat without a time lets no call pass it.
QList<ActivityItem> mergeNewestFirst(QList<ActivityItem> chats, QList<ActivityItem> calls) {
    QList<ActivityItem> merged;
    merged.reserve(chats.size() + calls.size());
    auto call = calls.begin();
    for (ActivityItem& chat : chats) {
        if (chat.time) {
            while (call != calls.end() && call->time && *call->time > *chat.time) {
                merged.append(std::move(*call));
                ++call;
            }
        }
        merged.append(std::move(chat));
    }
    for (; call != calls.end(); ++call) {
        merged.append(std::move(*call));
    }
    return merged;
}

} // namespace

QString toString(AppNotificationKind kind) {
    switch (kind) {
    case AppNotificationKind::unreadChats:
        return QStringLiteral("AppNotificationKind.unreadChats");
    case AppNotificationKind::friendRequests:
        return QStringLiteral("AppNotificationKind.friendRequests");
    case AppNotificationKind::missedCall:
        return QStringLiteral("AppNotificationKind.missedCall");
    }
    return QString();
}

ActivityInputs watchActivityInputs(Consumer& consumer) {
    ActivityInputs inputs;
    if (const QList<User>* requests = consumer.watch(friendRequestsProvider(true)).valueOrNull()) {
        inputs.friendRequests = *requests;
    }
    if (const QList<DirectCallLogEntry>* calls = consumer.watch(missedCallsProvider).valueOrNull()) {
        inputs.missedCalls = *calls;
    }
    inputs.readMarks = consumer.watch(missedCallReadMarksProvider);
    inputs.settings = consumer.watch(notificationSettingsProvider);
    return inputs;
}

bool isUnreadMissedCall(const MissedCallReadState& marks, const DirectCallLogEntry& entry, Timestamp now) {
    const std::optional<Timestamp> created = createdAtOf(entry);
    if (!created) {
        return false;
    }
    if (now.micros() - created->micros() > kMissedCallWindowMicros) {
        return false;
    }
    if (marks.allReadAt && *created <= *marks.allReadAt) {
        return false;
    }
    return !marks.readIds.contains(entry.call.id);
}

QList<ActivityItem> buildActivityItems(const ActivityInputs& inputs, const AppLocalizations& texts,
                                       const std::optional<ActivityChats>& chats, Timestamp now) {
    QList<ActivityItem> chatItems;
    if (chats && inputs.settings.messages) {
        appendChatItems(chatItems, texts, *chats, now.toDateTime());
    }
    QList<ActivityItem> callItems;
    if (inputs.settings.missedCalls) {
        callItems = missedCallItems(inputs, texts, now);
    }
    QList<ActivityItem> items = mergeNewestFirst(std::move(chatItems), std::move(callItems));
    if (inputs.settings.friendRequests && !inputs.friendRequests.isEmpty()) {
        ActivityItem requests;
        requests.kind = AppNotificationKind::friendRequests;
        requests.title = pick(texts, QStringLiteral("Friend requests"), QStringLiteral("Найзын хүсэлтүүд"));
        requests.subtitle = friendRequestsCountText(texts, inputs.friendRequests.size());
        requests.count = inputs.friendRequests.size();
        items.append(std::move(requests));
    }
    return items;
}

QList<ActivityItem> buildActivityItems(const ActivityInputs& inputs, const AppLocalizations& texts,
                                       const ChatRepository* repository, Timestamp now) {
    if (!repository) {
        return buildActivityItems(inputs, texts, std::nullopt, now);
    }
    return buildActivityItems(inputs, texts, ActivityChats{repository->rooms(), repository->userId()}, now);
}

QString activityItemKey(const ActivityItem& item) {
    switch (item.kind) {
    case AppNotificationKind::unreadChats:
        return QStringLiteral("chat-") + QString::number(item.id.value_or(0));
    case AppNotificationKind::friendRequests:
        return QStringLiteral("requests");
    case AppNotificationKind::missedCall:
        return QStringLiteral("call-") + (item.call ? item.call->call.id : QString());
    }
    return QString();
}

} // namespace ravolin
