/*
 * Checks the rules behind a group's screens as plain functions: who may act on whom, whom a report
 * names, and how the mute, size and name limits are worded. The tests build a room in memory with
 * group() and member(), hand it to a rule and compare the value or the exact English or Mongolian
 * text. No window, network or running clock takes part; the mute test passes its own time in.
 * group() puts the user kMe first in the member list, and the tests rely on that place when they
 * change members by index.
 */
#include "core/l10n/app_localizations.h"
#include "features/chat/ui/group_rules.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

// The other people in these tests take ids from 2 up, so none of them can pass for the user.
constexpr qint64 kMe = 1;

RoomMember member(qint64 id, MemberRole role, bool left = false, bool deleted = false) {
    RoomMember m;
    m.id = id;
    m.displayName = u"Person %1"_s.arg(id);
    m.role = role;
    m.left = left;
    m.deleted = deleted;
    return m;
}

// A null role makes a user who has left: myRole stays empty, and the user's own row is kept as a
// plain member with left set. The others follow in the order given, so with ids counting up from
// 2, members[i] has id i + 1.
ChatRoom group(std::optional<MemberRole> myRole, QList<RoomMember> others) {
    ChatRoom room;
    room.id = 7;
    room.kind = ChatKind::group;
    room.myRole = myRole;
    room.members = {member(kMe, myRole.value_or(MemberRole::member), !myRole)};
    room.members << others;
    return room;
}

const AppLocalizationsEn kEnglish;
const AppLocalizationsMn kMongolian;

} // namespace

// Between a member and an admin as target, an owner's first two flags swap while the third stays
// true. An admin gets the same flags as an owner on a plain member, and none on an equal or higher
// role.
TEST(GroupRules, WhatEachRoleMayDoToEachMember) {
    struct Case {
        std::optional<MemberRole> me;
        MemberRole them;
        bool targetIsMe;
        MemberPermissions expected;
    };
    const MemberPermissions none = MemberPermissions::none();
    const QList<Case> cases{
        // An owner acts on admins and members, never on himself.
        {MemberRole::owner, MemberRole::member, false, {true, false, true}},
        {MemberRole::owner, MemberRole::admin, false, {false, true, true}},
        {MemberRole::owner, MemberRole::owner, true, none},
        // An admin acts only on plain members.
        {MemberRole::admin, MemberRole::member, false, {true, false, true}},
        {MemberRole::admin, MemberRole::admin, false, none},
        {MemberRole::admin, MemberRole::owner, false, none},
        {MemberRole::admin, MemberRole::admin, true, none},
        // A plain member, or someone who left, acts on nobody.
        {MemberRole::member, MemberRole::member, false, none},
        {MemberRole::member, MemberRole::admin, false, none},
        {std::nullopt, MemberRole::member, false, none},
    };
    for (const Case& c : cases) {
        // The room holds person 2 in the row's role even when the target is the user, so a self
        // row differs from the others by the target's id and not by the room's make-up.
        const RoomMember target = c.targetIsMe ? member(kMe, c.them) : member(2, c.them);
        const ChatRoom room = group(c.me, {member(2, c.them)});
        const MemberPermissions got = memberPermissions(room, kMe, target);
        // The roles are printed as numbers, with -1 for no role, because a failure in the loop
        // would not tell which row it came from.
        EXPECT_EQ(got, c.expected) << "me " << (c.me ? int(*c.me) : -1) << " them " << int(c.them) << " self " << c.targetIsMe;
        // any() has to agree with the flags: false for the value none, true as soon as one flag is
        // set.
        EXPECT_EQ(got.any(), c.expected != none);
    }
    // The user's own role decides this, so a group with nobody else in it is enough.
    EXPECT_TRUE(canManageGroup(group(MemberRole::admin, {})));
    EXPECT_FALSE(canManageGroup(group(MemberRole::member, {})));
}

TEST(GroupRules, TheReportTargetPrefersTheOwnerThenAnAdminThenAnyoneThenOneWhoLeft) {
    // The list runs against the order of preference: the owner comes last and must still win,
    // which taking the first member found would not give.
    EXPECT_EQ(groupReportTarget(group(MemberRole::member, {member(2, MemberRole::member), member(3, MemberRole::admin),
                                                           member(4, MemberRole::owner)}),
                                kMe)
                  ->id,
              4);
    // With no owner listed, admin 3 goes before member 2, who stands ahead of him.
    EXPECT_EQ(groupReportTarget(group(MemberRole::member, {member(2, MemberRole::member), member(3, MemberRole::admin)}), kMe)->id, 3);
    // A deleted owner is passed over.
    EXPECT_EQ(groupReportTarget(group(MemberRole::member, {member(2, MemberRole::owner, false, true), member(3, MemberRole::member)}),
                                kMe)
                  ->id,
              3);
    // Only deleted or departed others: the first who left and is not deleted.
    EXPECT_EQ(groupReportTarget(group(MemberRole::owner, {member(2, MemberRole::member, false, true),
                                                          member(3, MemberRole::member, true, true), member(4, MemberRole::member, true)}),
                                kMe)
                  ->id,
              4);
    // Having left does not bring a deleted account back as a target, and the user's own row is
    // never the answer, so both of these rooms give nothing.
    EXPECT_FALSE(groupReportTarget(group(MemberRole::owner, {member(2, MemberRole::member, true, true)}), kMe).has_value());
    EXPECT_FALSE(groupReportTarget(group(MemberRole::owner, {}), kMe).has_value());
}

TEST(GroupRules, TheMuteLineByTheMuteEnd) {
    // This is local time, while the ends below are stored as UTC text. The expected hours are
    // local, so the rule has to convert the end back before writing it.
    const QDateTime now(QDate(2026, 5, 4), QTime(10, 0));
    ChatRoom room = group(MemberRole::member, {});
    EXPECT_EQ(groupMuteStatusText(kEnglish, room, now), u"Notifications on"_s);
    room.mutedUntil = u"forever"_s;
    EXPECT_EQ(groupMuteStatusText(kEnglish, room, now), u"Muted"_s);
    EXPECT_EQ(groupMuteStatusText(kMongolian, room, now), u"Дуугүй"_s);
    // Three hours after 10:00 is 13:00 on the same day, so the hour alone is shown.
    room.mutedUntil = now.addSecs(3 * 3600).toUTC().toString(Qt::ISODateWithMs);
    EXPECT_EQ(groupMuteStatusText(kEnglish, room, now), u"Muted until 13:00"_s);
    EXPECT_EQ(groupMuteStatusText(kMongolian, room, now), u"13:00 хүртэл дуугүй"_s);
    // Seven days after 4 May is 11 May. The end is on another day, so the date goes before the
    // hour, month first: 05.11.
    room.mutedUntil = now.addDays(7).toUTC().toString(Qt::ISODateWithMs);
    EXPECT_EQ(groupMuteStatusText(kEnglish, room, now), u"Muted until 05.11 10:00"_s);
    // An end that has passed, or that does not read, is no mute.
    room.mutedUntil = now.addSecs(-60).toUTC().toString(Qt::ISODateWithMs);
    EXPECT_EQ(groupMuteStatusText(kEnglish, room, now), u"Notifications on"_s);
    room.mutedUntil = u"soon"_s;
    EXPECT_EQ(groupMuteStatusText(kMongolian, room, now), u"Мэдэгдэл асаалттай"_s);
}

TEST(GroupRules, HowManyMayBeAddedAndWhyMoreAreRefused) {
    QList<RoomMember> others;
    // Ids 2 to 200 are 199 people; with the user that makes 200, a full group.
    for (int id = 2; id <= 200; ++id) {
        others << member(id, MemberRole::member);
    }
    ChatRoom full = group(MemberRole::owner, others);
    EXPECT_EQ(addMembersLimit(full), 0);
    // A deleted account frees its place; one who left does not count at all.
    full.members[5].deleted = true;
    // Indexes 5 and 6 are two different people, ids 6 and 7, so 198 still count and two places are
    // open.
    full.members[6].left = true;
    EXPECT_EQ(addMembersLimit(full), 2);
    // Two people leave 198 places, yet the answer is 100: one addition has its own cap, and the
    // smaller number holds.
    EXPECT_EQ(addMembersLimit(group(MemberRole::owner, {member(2, MemberRole::member)})), 100);

    // The arguments are the limit and then the number chosen. With nobody chosen there is nothing
    // to refuse, even at a limit of 0.
    EXPECT_EQ(addMembersLimitText(kEnglish, 0, 0), std::nullopt);
    EXPECT_EQ(addMembersLimitText(kEnglish, 0, 1), u"A group has at most 200 members"_s);
    // A limit below zero reads as a full group, like 0, and the negative number never reaches the
    // text.
    EXPECT_EQ(addMembersLimitText(kMongolian, -3, 1), u"Группт 200-аас олон хүн байж болохгүй"_s);
    EXPECT_EQ(addMembersLimitText(kEnglish, 3, 3), std::nullopt);
    // Three chosen at a limit of 3 pass; the fourth is refused, with the limit put into the text.
    EXPECT_EQ(addMembersLimitText(kEnglish, 3, 4), u"You can add at most 3 people at a time"_s);
    EXPECT_EQ(addMembersLimitText(kMongolian, 3, 4), u"Нэг удаад хамгийн ихдээ 3 хүн нэмэх боломжтой"_s);
}

TEST(GroupRules, AGroupNameHasOneToAHundredCodePoints) {
    const QString refusal = u"A group's name has 1 to 100 characters"_s;
    EXPECT_EQ(groupNameError(kEnglish, u"   "_s), refusal);
    EXPECT_EQ(groupNameError(kEnglish, QString()), refusal);
    EXPECT_EQ(groupNameError(kEnglish, QString(100, u'a')), std::nullopt);
    // Outer spaces are left out of the count: 104 characters come in and 100 are counted. For the
    // same reason the three blanks above count as an empty name.
    EXPECT_EQ(groupNameError(kEnglish, u"  "_s + QString(100, u'a') + u"  "_s), std::nullopt);
    EXPECT_EQ(groupNameError(kEnglish, QString(101, u'a')), refusal);
    // Sixty flags are sixty characters to the eye but 120 code points.
    QString flags;
    for (int i = 0; i < 60; ++i) {
        flags += u"🇲🇳"_s;
    }
    EXPECT_EQ(groupNameError(kMongolian, flags), u"Группийн нэр 1-100 тэмдэгт байна"_s);
    // Fifty emoji outside the basic plane: 50 code points, 100 UTF-16 units.
    EXPECT_EQ(groupNameError(kEnglish, QString(u"😀"_s).repeated(50)), std::nullopt);
}

TEST(GroupRules, TheFirstStepGoesOnWithTwoTo199People) {
    // The count leaves out the user, so 2 to 199 chosen people make a group of 3 to 200.
    for (const auto& [count, allowed] : QList<std::pair<int, bool>>{{0, false}, {1, false}, {2, true}, {199, true}, {200, false}}) {
        EXPECT_EQ(canCreateGroupWith(count), allowed) << count;
    }
    // The text only words the number: 200 is written out although canCreateGroupWith refuses it.
    EXPECT_EQ(chosenCountText(kEnglish, 200), u"200 chosen"_s);
    EXPECT_EQ(chosenCountText(kMongolian, 3), u"3 хүн сонгосон"_s);
    EXPECT_EQ(memberCountText(kMongolian, 3), u"3 гишүүн"_s);
}
