#pragma once

#include "core/json/timestamp.h"
#include "core/settings/app_settings.h"
#include "features/calls/call_log_entry.h"
#include "features/chat/data/chat_room.h"
#include "features/notifications/missed_call_read_marks.h"
#include "features/people/user.h"

#include <QList>
#include <QString>
#include <optional>

namespace ravolin {

class AppLocalizations;
class ChatRepository;
class Consumer;

// What needs the user's attention, in the order the activity list shows the kinds.
enum class AppNotificationKind { unreadChats, friendRequests, missedCall };

QString toString(AppNotificationKind kind);

// One row of the activity list: an unread chat, a missed one-to-one call, or the pending
// friend requests.
struct ActivityItem {
    AppNotificationKind kind = AppNotificationKind::unreadChats;
    QString title;
    QString subtitle;
    // Unread messages, pending requests, or 1 for a call.
    qint64 count = 0;
    // The room to open: the chat's, or the missed call's; none for the requests.
    std::optional<qint64> id;
    std::optional<Timestamp> time;
    std::optional<DirectCallLogEntry> call;

    bool operator==(const ActivityItem&) const = default;
};

// What the list is made of besides the rooms: the incoming friend requests and the missed
// calls (empty while loading or failed), the read marks of the calls, and the switches
// that turn each kind off.
struct ActivityInputs {
    QList<User> friendRequests;
    QList<DirectCallLogEntry> missedCalls;
    MissedCallReadState readMarks;
    NotificationSettings settings;
};

// The inputs as the container holds them now; a screen that calls this during its rebuild
// is rebuilt when any of them changes.
ActivityInputs watchActivityInputs(Consumer& consumer);

// The signed-in user's rooms, in the room list's order, and who that user is.
struct ActivityChats {
    const QList<ChatRoom>& rooms;
    qint64 myUserId = 0;
};

// Whether the missed call is still to be looked at: created within the last seven days
// (exactly seven still counts), after the all-read time and not marked read by itself.
bool isUnreadMissedCall(const MissedCallReadState& marks, const DirectCallLogEntry& entry, Timestamp now);

// The activity list, newest first: unread chats that are not muted and unread missed
// calls merged by time (a chat before a call of the same time), then the friend requests.
// Without chats (no repository) only calls and requests can show.
QList<ActivityItem> buildActivityItems(const ActivityInputs& inputs, const AppLocalizations& texts,
                                       const std::optional<ActivityChats>& chats, Timestamp now);
QList<ActivityItem> buildActivityItems(const ActivityInputs& inputs, const AppLocalizations& texts,
                                       const ChatRepository* repository, Timestamp now);

// The key of an item's row: "chat-" and the room id, "requests", or "call-" and the call id.
QString activityItemKey(const ActivityItem& item);

} // namespace ravolin
