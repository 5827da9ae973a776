#pragma once

#include "features/chat/data/chat_room.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace ravolin {

class AppLocalizations;

// The most members a group has, its owner included.
inline constexpr int kMaxGroupMembers = 200;
// The most people added to a group at a time.
inline constexpr int kMaxAddedAtOnce = 100;
// The longest group name, in code points.
inline constexpr int kMaxGroupNameLength = 100;

// What I may do to one member of a group.
struct MemberPermissions {
    bool makeAdmin = false;
    bool removeAdmin = false;
    bool remove = false;

    static MemberPermissions none() { return {}; }
    bool any() const { return makeAdmin || removeAdmin || remove; }
    bool operator==(const MemberPermissions&) const = default;
};

// An owner or admin acts on plain members (making them admins, removing them); only the
// owner also acts on admins. Nobody acts on the owner or on himself.
MemberPermissions memberPermissions(const ChatRoom& room, qint64 myId, const RoomMember& member);

// The members who have not left, in the stored order.
QList<RoomMember> activeMembers(const ChatRoom& room);
// Whether myRole is owner or admin.
bool canManageGroup(const ChatRoom& room);

// Whom a report about the group names: of the active members that are not me and not
// deleted, the owner, else the first admin, else the first; without any, the first
// member who left (not me, not deleted); else none.
std::optional<RoomMember> groupReportTarget(const ChatRoom& room, qint64 myId);

// The mute row's subtitle: "Notifications on", "Muted", or "Muted until " and the end
// ("HH:mm" on now's day, else "MM.dd HH:mm", in local time).
QString groupMuteStatusText(const AppLocalizations& texts, const ChatRoom& room, const QDateTime& now);

// How many people may be added now: the fewer of 100 and the free places of the group's
// 200 (members with deleted accounts do not count). 0 or below when the group is full.
int addMembersLimit(const ChatRoom& room);
// Why choosing count people is refused with limit, or none when it is allowed.
std::optional<QString> addMembersLimitText(const AppLocalizations& texts, int limit, int count);

// The refusal of a group name: its trimmed text is empty or has more than 100 code points.
std::optional<QString> groupNameError(const AppLocalizations& texts, const QString& name);

// count + " chosen".
QString chosenCountText(const AppLocalizations& texts, int count);
// The new group's first step goes on with 2 to 199 people chosen.
bool canCreateGroupWith(int count);

// count + " members".
QString memberCountText(const AppLocalizations& texts, int count);

} // namespace ravolin
