/*
 * Checks which entries a message offers for its room, sender and age, and which unsent messages
 * react to a tap. The helpers build an ordinary message and room, and the tests change only the
 * fields that matter before asking the rule. The present moment is passed in as kNow and ages are
 * counted back from it, so the one-day limit on deleting can be tested to the second on whatever
 * day the tests run.
 */
#include "features/chat/ui/message_action_rules.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMe = 1;
constexpr qint64 kOther = 2;
const Timestamp kNow = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC));

ChatMessage message(qint64 sender, qint64 ageSeconds = 60) {
    ChatMessage m;
    m.id = u"m1"_s;
    m.seq = 5;
    m.senderId = sender;
    m.clientId = u"c1"_s;
    m.text = u"hi"_s;
    // Timestamps count in microseconds, so an age of 60 seconds is taken off as 60'000'000.
    m.createdAt = Timestamp::fromMicros(kNow.micros() - ageSeconds * 1'000'000);
    return m;
}

ChatRoom direct() {
    ChatRoom room;
    room.kind = ChatKind::direct;
    ChatPeer peer;
    peer.id = kOther;
    room.peer = peer;
    return room;
}

// The member list holds only kOther; the user's standing comes from myRole alone, and a null role
// means having left.
ChatRoom group(std::optional<MemberRole> role) {
    ChatRoom room;
    room.kind = ChatKind::group;
    room.myRole = role;
    RoomMember other;
    other.id = kOther;
    room.members = {other};
    return room;
}

ChatMedia item(ChatMediaKind kind) {
    ChatMedia media;
    media.id = u"x"_s;
    media.kind = kind;
    return media;
}

} // namespace

TEST(MessageActionRules, TheEntriesOfEachKindOfMessageRoomAndSender) {
    ChatMessage photo = message(kOther);
    // The image stands second, so a rule that looked for one only in the first place would miss
    // the "save" entry.
    photo.media = {item(ChatMediaKind::file), item(ChatMediaKind::image)};
    ChatMessage deleted = message(kMe);
    deleted.deleted = true;
    ChatMessage system = message(kOther);
    system.kind = MessageKind::system;
    ChatMessage pending = message(kMe);
    // A message still waiting to be sent has no id yet, so the id goes together with the status.
    pending.id.reset();
    pending.status = MessageStatus::pending;
    ChatRoom blockedRoom = direct();
    blockedRoom.blocked = BlockedBy::them;
    ChatRoom goneDirect = direct();
    goneDirect.peer->deleted = true;
    ChatRoom groupWithGoneSender = group(MemberRole::member);
    // Index 0 is kOther, the sender of the message tested with this room.
    groupWithGoneSender.members[0].deleted = true;

    struct Case {
        const char* what;
        ChatRoom room;
        ChatMessage message;
        QStringList values;
    };
    // The lists are compared in order, so the order of the entries is part of the rule. An own
    // message can be deleted at 86'399 seconds but no longer at 86'400, a full day. Admins and
    // owners are not held to that limit with other people's messages: 200'000 seconds is more than
    // two days, and "delete" is still there.
    const QList<Case> cases{
        {"my fresh message in a direct room", direct(), message(kMe), {u"reply"_s, u"delete"_s}},
        {"my message of a day ago", direct(), message(kMe, 86'400), {u"reply"_s}},
        {"my message just under a day", direct(), message(kMe, 86'399), {u"reply"_s, u"delete"_s}},
        {"their message in a direct room", direct(), message(kOther), {u"reply"_s, u"report"_s}},
        {"their photo message", direct(), photo, {u"reply"_s, u"save"_s, u"report"_s}},
        {"a plain member's own message in a group", group(MemberRole::member), message(kMe), {u"reply"_s, u"reads"_s, u"delete"_s}},
        {"a plain member and another's message", group(MemberRole::member), message(kOther, 10), {u"reply"_s, u"report"_s}},
        {"an admin and another's old message", group(MemberRole::admin), message(kOther, 200'000), {u"reply"_s, u"delete"_s, u"report"_s}},
        {"an owner and another's message", group(MemberRole::owner), message(kOther), {u"reply"_s, u"delete"_s, u"report"_s}},
        {"a member who left the group", group(std::nullopt), message(kMe), {}},
        {"a sender whose account is gone", groupWithGoneSender, message(kOther), {u"reply"_s}},
        {"a peer whose account is gone", goneDirect, message(kOther), {}},
        {"a blocked room", blockedRoom, message(kMe), {u"delete"_s}},
        {"a deleted message", group(MemberRole::owner), deleted, {}},
        {"a system line", group(MemberRole::owner), system, {}},
        {"a message not yet sent", direct(), pending, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageActionValues(c.room, c.message, kMe, kNow), c.values) << c.what;
    }
}

TEST(MessageActionRules, AMessageThatIsNotMineAndSenderNoLongerAMemberCanBeReported) {
    ChatRoom room = group(MemberRole::member);
    // A sender missing from the list differs from one listed as deleted: the table above gives no
    // "report" for a deleted account, while here it stays.
    room.members.clear();
    EXPECT_TRUE(canReportMessage(room, message(kOther), kMe));
    // Without a room nothing can be reported, even when the message is someone else's.
    EXPECT_FALSE(canReportMessage(std::nullopt, message(kOther), kMe));
}

TEST(MessageActionRules, OnlyAFailedMessageOrOneStillUploadingReactsToATap) {
    ChatMessage failed = message(kMe);
    failed.status = MessageStatus::failed;
    EXPECT_EQ(unsentMessageReaction(failed), UnsentMessageReaction::failedSheet);
    ChatMessage uploading = message(kMe);
    uploading.status = MessageStatus::pending;
    // A media id marks a finished upload, and an item without one is still running. One such item
    // is enough for the whole message to count as uploading.
    OutboxMedia done;
    done.mediaId = u"up1"_s;
    OutboxMedia running;
    uploading.outboxMedia = {done, running};
    EXPECT_EQ(unsentMessageReaction(uploading), UnsentMessageReaction::failedSheet);
    uploading.outboxMedia = {done};
    // The message is still pending here, but with its only file up a tap does nothing: the status
    // alone does not decide.
    EXPECT_EQ(unsentMessageReaction(uploading), UnsentMessageReaction::none);
    EXPECT_EQ(unsentMessageReaction(message(kMe)), UnsentMessageReaction::none);

    // The file is up but the thumbnail it goes with is not: still uploading.
    OutboxMedia thumbRunning = done;
    // The path says that a thumbnail belongs to the file, and thumbId that it is up. An item with
    // a path needs both ids to be finished, while the one above, with no path, needed only
    // mediaId.
    thumbRunning.file.thumbPath = u"/outbox/t.jpg"_s;
    uploading.outboxMedia = {thumbRunning};
    EXPECT_TRUE(isStillUploading(uploading));
    EXPECT_EQ(unsentMessageReaction(uploading), UnsentMessageReaction::failedSheet);
    thumbRunning.thumbId = u"th1"_s;
    // The list holds copies, so the changed item has to be put in again before the rule can see
    // its thumbId.
    uploading.outboxMedia = {thumbRunning};
    EXPECT_FALSE(isStillUploading(uploading));
    EXPECT_EQ(unsentMessageReaction(uploading), UnsentMessageReaction::none);
}
