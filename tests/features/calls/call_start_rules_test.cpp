// Which chats and history rows offer to start or join a call, what the offers say, and
// why a friend's room may refuse a call: over a real controller on fakes and the group
// calls as the test sets them.
#include "call_controller_fixture.h"
#include "stand_in_group_calls.h"

#include "core/l10n/app_localizations.h"
#include "features/calls/call_contact.h"
#include "features/calls/call_log_rows.h"
#include "features/calls/chat_call_action.h"

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// The two languages are passed to the functions as arguments, so one test can compare both without
// changing a setting of the app.
const AppLocalizationsEn kEnglish;
const AppLocalizationsMn kMongolian;
// The peer of the direct rooms, as the controller fixture names it.
constexpr qint64 kPeer = 2;

// Room 7 with a peer and no block is the case in which a call can be made. The arguments each add
// one reason against it, and both can be set together.
ChatRoom directRoom(std::optional<BlockedBy> blocked = std::nullopt, bool peerDeleted = false) {
    ChatRoom room;
    room.id = 7;
    // The picture address given here is expected again in the controller's peer once a call has
    // been started from this room.
    room.peer = ChatPeer{kPeer, u"Saraa"_s, {}, MediaLink{u"m1"_s, u"https://cdn.test/s.jpg"_s, {}}, peerDeleted, false};
    room.blocked = blocked;
    return room;
}

// Having no role in the group is what marks it as left, and the room itself stays in the list.
ChatRoom groupRoom(bool left = false) {
    ChatRoom room;
    room.id = 9;
    room.kind = ChatKind::group;
    room.name = u"Hikers"_s;
    room.myRole = left ? std::nullopt : std::optional<MemberRole>(MemberRole::member);
    return room;
}

class CallStartRulesTest : public CallControllerTest {
protected:
    // Without controllers both pointers are null, which is how the cases express being signed out
    // or having no group calls. The active flag is set on its own, so a case can claim a running
    // call without having to start one.
    CallStartContext context(bool active = false, bool withControllers = true) const {
        return CallStartContext{withControllers ? controller : nullptr, withControllers ? groupCalls : nullptr, active};
    }

    std::shared_ptr<StandInGroupCalls> groupCalls = std::make_shared<StandInGroupCalls>();
};

TEST_F(CallStartRulesTest, AChatOffersACallOnlyWhereOneCanBeMade) {
    // Room 10 has a live call with 2 of 6 places taken. A group with a call already going offers
    // no new one, even though there is still space.
    groupCalls->setLive(10, LiveGroupCall{u"live"_s, CallKind::voice, 2, 6});
    ChatRoom liveGroup = groupRoom();
    liveGroup.id = 10;
    ChatRoom noPeer = directRoom();
    noPeer.peer.reset();
    // Offered and runs are separate answers. During a call the action is still offered but has
    // nothing to run, while a block, a deleted or missing peer or a missing controller takes the
    // offer away as well.
    const struct {
        const char* what;
        ChatRoom room;
        CallStartContext context;
        bool offered;
        bool runs;
    } cases[] = {
        {"a direct room", directRoom(), context(), true, true},
        {"a direct room during a call", directRoom(), context(true), true, false},
        {"blocked by me", directRoom(BlockedBy::me), context(), false, false},
        {"blocked by them", directRoom(BlockedBy::them), context(), false, false},
        {"a deleted peer", directRoom(std::nullopt, true), context(), false, false},
        {"no peer", noPeer, context(), false, false},
        {"signed out", directRoom(), context(false, false), false, false},
        {"a group", groupRoom(), context(), true, true},
        {"a group during a call", groupRoom(), context(true), true, false},
        {"a group I left", groupRoom(true), context(), false, false},
        {"a group with a live call", liveGroup, context(), false, false},
        {"a group without group calls", groupRoom(), context(false, false), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChatCallAction action = chatCallAction(c.room, c.context, CallKind::video);
        EXPECT_EQ(action.offered, c.offered);
        // The action carries a function that is empty when no call may start now, so turning it
        // into a bool tells whether it could be run.
        EXPECT_EQ(bool(action.run), c.runs);
    }

    // The same function serves both kinds of room: a group's action goes to the group calls with
    // the room's id, and a direct room's goes to the call controller.
    chatCallAction(groupRoom(), context(), CallKind::video).run();
    time->settle();
    EXPECT_EQ(groupCalls->actions, QStringList{u"start 9 VIDEO"_s});
    // The answer has to be in place before the direct action runs, since running it is what asks
    // the server to start a call.
    api->onStart = [this](qint64, CallKind kind) {
        serverCall = directCall(u"c1"_s, kMe, kOther);
        serverCall.kind = kind;
        return completedWith(DirectCallResponse{serverCall, ice});
    };
    chatCallAction(directRoom(), context(), CallKind::video).run();
    time->settle();
    // The whole list is compared, which also shows that the group's start before it made no
    // request for a one-to-one call.
    EXPECT_EQ(api->requests, QStringList{u"start 7 VIDEO"_s});
    EXPECT_EQ(controller->peer(), (CallPeer{kOther, u"Saraa"_s, u"https://cdn.test/s.jpg"_s, false}));
}

// The peer keeps the name Saraa even when deleted, so the label in the deleted case shows that the
// account's state wins over a stored name.
CallLogEntry directEntry(bool peerDeleted = false, CallKind kind = CallKind::voice) {
    DirectCallLogEntry entry;
    entry.call.id = u"c1"_s;
    entry.call.roomId = 7;
    entry.call.kind = kind;
    entry.peer = CallPeer{kPeer, u"Saraa"_s, std::nullopt, peerDeleted};
    return entry;
}

// The room id is set both on the call and on the group. An empty name is allowed, and the label
// then falls back to the word Group.
CallLogEntry groupEntry(qint64 roomId = 9, std::optional<QString> name = u" Hikers "_s, CallKind kind = CallKind::voice) {
    GroupCallLogEntry entry;
    entry.call.id = u"g1"_s;
    entry.call.roomId = roomId;
    entry.call.kind = kind;
    entry.group = CallLogGroup{roomId, name, std::nullopt};
    return entry;
}

TEST_F(CallStartRulesTest, AHistoryRowCallsBackAgainOrJoinsWhereItMay) {
    const QList<ChatRoom> rooms{groupRoom(), [] {
                                    ChatRoom left = groupRoom(true);
                                    left.id = 11;
                                    return left;
                                }()};
    // Room 9 has 2 of 6 places taken and can be joined. Room 12 has 6 of 6, so its row offers to
    // call again instead of to join.
    groupCalls->setLive(9, LiveGroupCall{u"live"_s, CallKind::video, 2, 6});
    groupCalls->setLive(12, LiveGroupCall{u"full"_s, CallKind::voice, 6, 6});
    const struct {
        const char* what;
        CallLogEntry entry;
        CallStartContext context;
        AppIcon icon;
        const char* label;
        bool runs;
    } cases[] = {
        {"a peer", directEntry(), context(), AppIcon::call, "Call Saraa back", true},
        {"a video call's peer", directEntry(false, CallKind::video), context(), AppIcon::videoCall, "Call Saraa back", true},
        {"a deleted peer", directEntry(true), context(), AppIcon::call, "Call Deleted user back", false},
        {"a peer during a call", directEntry(), context(true), AppIcon::call, "Call Saraa back", false},
        {"a peer, signed out", directEntry(), context(false, false), AppIcon::call, "Call Saraa back", false},
        {"a group's live call with room", groupEntry(), context(), AppIcon::addCall, "Join the group call", true},
        {"a group's full live call", groupEntry(12, u"Club"_s), context(), AppIcon::call, "Call Club again", false},
        {"a group I left", groupEntry(11, std::nullopt, CallKind::video), context(), AppIcon::videoCall, "Call Group again", false},
        {"a group during a call", groupEntry(), context(true), AppIcon::addCall, "Join the group call", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CallBackOffer offer = callBackOffer(kEnglish, c.entry, c.context, rooms);
        EXPECT_EQ(offer.icon, c.icon);
        EXPECT_EQ(offer.label, QString::fromUtf8(c.label));
        EXPECT_EQ(bool(offer.run), c.runs);
    }
    // The full call's room is found: its again-call runs once the room is known.
    QList<ChatRoom> withClub = rooms;
    // The same group as before under the id 12, with me as a member. This is all that was missing
    // for the offer to run, although the live call there is still full.
    ChatRoom club = groupRoom();
    club.id = 12;
    withClub << club;
    const CallBackOffer again = callBackOffer(kEnglish, groupEntry(12, u"Club"_s), context(), withClub);
    // The test stops here if the offer is empty, because the next line calls it.
    ASSERT_TRUE(again.run);
    again.run();
    callBackOffer(kEnglish, groupEntry(), context(), rooms).run();
    time->settle();
    // The actions come in the order they were run. The join takes its id and its kind from the
    // live call, so it says VIDEO although the history entry is a voice call.
    EXPECT_EQ(groupCalls->actions, (QStringList{u"start 12 VOICE"_s, u"join live VIDEO"_s}));

    // In Mongolian the name comes last when calling a person back and first when calling a group
    // again, so each label is a whole sentence of its language and not a fixed prefix with a name
    // behind it.
    EXPECT_EQ(callBackOffer(kMongolian, directEntry(), context(), rooms).label, u"Буцааж залгах: Saraa"_s);
    EXPECT_EQ(callBackOffer(kMongolian, groupEntry(12, u"Club"_s), context(), rooms).label, u"Club руу дахин залгах"_s);
    EXPECT_EQ(callBackOffer(kMongolian, groupEntry(), context(), rooms).label, u"Групп дуудлагад нэгдэх"_s);
}

TEST(CallContactRefusal, AFriendsRoomThatCannotCallSaysWhy) {
    ChatRoom group;
    group.kind = ChatKind::group;
    ChatRoom noPeer;
    // The deleted account is also blocked by me, and the text about the deletion is the one
    // expected, so that reason is put before the block. A group and a room without a peer share
    // the general text.
    const struct {
        const char* what;
        ChatRoom room;
        std::optional<QString> english;
        std::optional<QString> mongolian;
    } cases[] = {
        {"a group", group, u"This person can't be called"_s, u"Энэ хүн рүү залгах боломжгүй"_s},
        {"no peer", noPeer, u"This person can't be called"_s, u"Энэ хүн рүү залгах боломжгүй"_s},
        {"a deleted account", directRoom(BlockedBy::me, true), u"This person deleted their account"_s,
         u"Энэ хэрэглэгч бүртгэлээ устгасан"_s},
        {"blocked by me", directRoom(BlockedBy::me), u"You blocked this person"_s, u"Та энэ хүнийг блоклосон"_s},
        {"blocked by them", directRoom(BlockedBy::them), u"You can't message this person"_s, u"Энэ хүнд мессеж илгээх боломжгүй"_s},
        {"a room that can call", directRoom(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is compared as an optional value: empty means that the room can take a call,
        // which differs from a refusal with an empty text.
        EXPECT_EQ(callContactRefusal(kEnglish, c.room), c.english);
        EXPECT_EQ(callContactRefusal(kMongolian, c.room), c.mongolian);
    }
}

} // namespace
} // namespace ravolin::test
