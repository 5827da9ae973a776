/*
 * Decides who may do what in a group, whom a report is aimed at and how many people can be added,
 * and words the matching texts in English or Mongolian. The functions keep no state and work from
 * the values passed in. canManageGroup() gates memberPermissions(), and activeMembers() feeds both
 * the report target and the adding limit.
 */
#include "features/chat/ui/group_rules.h"

#include "core/l10n/app_localizations.h"

#include <algorithm>

namespace ravolin {

namespace {

QString pick(const AppLocalizations& texts, const QString& english, const QString& mongolian) {
    return isMongolian(texts) ? mongolian : english;
}

} // namespace

MemberPermissions memberPermissions(const ChatRoom& room, qint64 myId, const RoomMember& member) {
    if (!canManageGroup(room) || member.id == myId || member.role == MemberRole::owner) {
        return MemberPermissions::none();
    }
    const bool owner = room.myRole == MemberRole::owner;
    return MemberPermissions{
        .makeAdmin = member.role == MemberRole::member,
        .removeAdmin = member.role == MemberRole::admin && owner,
        .remove = member.role == MemberRole::member || (member.role == MemberRole::admin && owner),
    };
}

QList<RoomMember> activeMembers(const ChatRoom& room) {
    QList<RoomMember> active;
    std::copy_if(room.members.begin(), room.members.end(), std::back_inserter(active), [](const RoomMember& m) { return !m.left; });
    return active;
}

bool canManageGroup(const ChatRoom& room) {
    return room.myRole == MemberRole::owner || room.myRole == MemberRole::admin;
}

std::optional<RoomMember> groupReportTarget(const ChatRoom& room, qint64 myId) {
    QList<RoomMember> candidates;
    for (const RoomMember& member : activeMembers(room)) {
        if (member.id != myId && !member.deleted) {
            candidates << member;
        }
    }
    // The order of this list is the priority: an owner is taken before an admin, wherever they
    // stand among the members.
    for (const MemberRole role : {MemberRole::owner, MemberRole::admin}) {
        const auto found = std::find_if(candidates.begin(), candidates.end(), [role](const RoomMember& m) { return m.role == role; });
        if (found != candidates.end()) {
            return *found;
        }
    }
    if (!candidates.isEmpty()) {
        return candidates.front();
    }
    // With no active candidate, someone who has left will do, but not me or a deleted account.
    const auto other = std::find_if(room.members.begin(), room.members.end(),
                                    [myId](const RoomMember& m) { return m.id != myId && !m.deleted; });
    return other != room.members.end() ? std::optional<RoomMember>(*other) : std::nullopt;
}

QString groupMuteStatusText(const AppLocalizations& texts, const ChatRoom& room, const QDateTime& now) {
    if (!room.isMutedAt(now)) {
        return pick(texts, QStringLiteral("Notifications on"), QStringLiteral("Мэдэгдэл асаалттай"));
    }
    if (room.mutedUntil == QStringLiteral("forever")) {
        return pick(texts, QStringLiteral("Muted"), QStringLiteral("Дуугүй"));
    }
    // Needs mutedUntil to hold a value. Both times are made local so that the dates compare by the
    // user's day: an end today shows as 18:30, one on 6 March as 03.06 09:00.
    const QDateTime end = QDateTime::fromString(*room.mutedUntil, Qt::ISODateWithMs).toLocalTime();
    const QDateTime today = now.toLocalTime();
    const QString time = end.toString(end.date() == today.date() ? QStringLiteral("HH:mm") : QStringLiteral("MM.dd HH:mm"));
    return pick(texts, QStringLiteral("Muted until ") + time, time + QStringLiteral(" хүртэл дуугүй"));
}

int addMembersLimit(const ChatRoom& room) {
    const QList<RoomMember> active = activeMembers(room);
    const auto counted = std::count_if(active.begin(), active.end(), [](const RoomMember& m) { return !m.deleted; });
    // Falls to zero or below when the group is full, which addMembersLimitText() words as its own
    // case.
    return std::min<int>(kMaxAddedAtOnce, kMaxGroupMembers - static_cast<int>(counted));
}

std::optional<QString> addMembersLimitText(const AppLocalizations& texts, int limit, int count) {
    // Checked first, so choosing nobody at limit 0 gives no text.
    if (count <= limit) {
        return std::nullopt;
    }
    if (limit < 1) {
        return pick(texts, QStringLiteral("A group has at most 200 members"), QStringLiteral("Группт 200-аас олон хүн байж болохгүй"));
    }
    return pick(texts, QStringLiteral("You can add at most %1 people at a time").arg(limit),
                QStringLiteral("Нэг удаад хамгийн ихдээ %1 хүн нэмэх боломжтой").arg(limit));
}

std::optional<QString> groupNameError(const AppLocalizations& texts, const QString& name) {
    // Counts code points after trimming: a name of spaces alone has length 0 and fails, and a
    // surrogate pair counts once.
    const qsizetype length = name.trimmed().toUcs4().size();
    if (length >= 1 && length <= kMaxGroupNameLength) {
        return std::nullopt;
    }
    return pick(texts, QStringLiteral("A group's name has 1 to 100 characters"), QStringLiteral("Группийн нэр 1-100 тэмдэгт байна"));
}

QString chosenCountText(const AppLocalizations& texts, int count) {
    return pick(texts, QStringLiteral("%1 chosen").arg(count), QStringLiteral("%1 хүн сонгосон").arg(count));
}

bool canCreateGroupWith(int count) {
    // The strict bound keeps one place free: with a maximum of 200, 199 passes and 200 does not.
    return count >= 2 && count < kMaxGroupMembers;
}

QString memberCountText(const AppLocalizations& texts, int count) {
    return pick(texts, QStringLiteral("%1 members").arg(count), QStringLiteral("%1 гишүүн").arg(count));
}

} // namespace ravolin
