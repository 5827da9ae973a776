// The call push payloads as the parsers read them, and the bridge that hands pushes and
// the platform call UI's actions to the one-to-one and group controllers (real ones on
// fakes).
#include "call_controller_fixture.h"
#include "group_call_fixture.h"

#include "core/async/detach.h"
#include "core/async/run_task.h"
#include "features/calls/call_kit/call_kit_bridge.h"
#include "features/calls/call_kit/call_push.h"
#include "features/calls/call_kit/call_push_inbox.h"
#include "features/calls/call_kit/system_call_registry.h"
#include "support/boom.h"

#include <QJsonDocument>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// Feeds JSON payloads to the push parsers and to a CallKitBridge and checks which call controller
// acts on them. A payload opens or cancels a call or, with nativeAction, carries an action from
// the platform's call UI. The bridge tests set what the fake server and call list hold, send the
// payload, let the clock settle, then read the controller's phase and requests. CallKitBridgeTest
// gives the bridge the one-to-one controller alone; GroupCallKitBridgeTest adds the group
// controller, an inbox that keeps pushes until the bridge starts, and a signal source.
QJsonObject payload(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(CallPushParsers, ReadOnlyThePayloadsTheyAreFor) {
    struct Case {
        const char* json;
        std::optional<DirectCallPush> direct;
        std::optional<GroupCallPush> group;
        std::optional<QString> cancelled;
    };
    const CallPeer ann{5, u"Ann"_s, u"https://cdn.test/a.jpg"_s, false};
    // The rows pin how loosely a payload may be written: ids read as a number or as a text of
    // digits, but a missing caller, an empty callId or a roomId of "forty" gives no push at all.
    // In a group push without starterId, callerId 5 is the starter and callerName "Hikers" the
    // group's name; where starterId 6 and groupName "Club" are given, they win.
    const Case cases[] = {
        {R"({"type":"call","callId":"c1","roomId":"42","callerId":5,"callerName":"Ann","avatarUrl":"https://cdn.test/a.jpg","kind":"VIDEO"})",
         DirectCallPush{u"c1"_s, 42, CallKind::video, ann}, std::nullopt, std::nullopt},
        // A name that is no text, an empty avatar and an unknown kind are left out.
        {R"({"type":"call","callId":"c1","roomId":42,"callerId":"5","callerName":7,"avatarUrl":"","kind":"HOLO"})",
         DirectCallPush{u"c1"_s, 42, CallKind::voice, CallPeer::ofUserId(5)}, std::nullopt, std::nullopt},
        {R"({"type":"call","callId":"c1","roomId":42})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"type":"call","callId":"","roomId":42,"callerId":5})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"type":"call","callId":"c1","roomId":"forty","callerId":5})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"type":"group_call","callId":"g1","roomId":9,"callerId":5,"callerName":"Hikers"})", std::nullopt,
         GroupCallPush{u"g1"_s, 9, CallKind::voice, 5, std::nullopt, u"Hikers"_s, std::nullopt}, std::nullopt},
        {R"({"type":"group_call","callId":"g1","roomId":"9","starterId":6,"callerId":5,"starterName":"Bo","groupName":"Club","callerName":"Hikers","kind":"VIDEO"})",
         std::nullopt, GroupCallPush{u"g1"_s, 9, CallKind::video, 6, u"Bo"_s, u"Club"_s, std::nullopt}, std::nullopt},
        // A starter id that does not read is not made up from the caller's.
        {R"({"type":"group_call","callId":"g1","roomId":9,"starterId":"x","callerId":5})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"type":"call_cancel","callId":"c1"})", std::nullopt, std::nullopt, u"c1"_s},
        {R"({"type":"call_cancel","callId":""})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"type":"message","callId":"c1","roomId":42,"callerId":5})", std::nullopt, std::nullopt, std::nullopt},
    };
    // All three parsers see the same payload, so a row also shows that the other two leave it
    // alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonObject data = payload(c.json);
        EXPECT_EQ(DirectCallPush::fromPayload(data), c.direct);
        EXPECT_EQ(GroupCallPush::fromPayload(data), c.group);
        EXPECT_EQ(callCancelIdOf(data), c.cancelled);
    }
}

// The platform's call list as the test sets it, with what it was asked.
class FakeRegistry final : public SystemCallRegistry {
public:
    QCoro::Task<QList<SystemCallEntry>> activeCalls() override {
        ++reads;
        // Thrown inside a coroutine, so it reaches the caller when the task is awaited, not at the
        // call. The read is counted first, even if it fails.
        if (failReads) {
            throw Boom(u"no call list"_s);
        }
        co_return entries;
    }
    QCoro::Task<> endCall(QString callId) override {
        ended << callId;
        co_return;
    }
    QCoro::Task<> openFullScreenSetting() override { co_return; }

    QList<SystemCallEntry> entries;
    QStringList ended;
    int reads = 0;
    bool failReads = false;
};

class CallKitBridgeTest : public CallControllerTest {
protected:
    // Built on first use, so a test can set up the server call and the registry before the bridge
    // exists; later calls get the same bridge.
    CallKitBridge& bridge() {
        if (!m_bridge) {
            m_bridge = std::make_unique<CallKitBridge>(controller, registry);
        }
        return *m_bridge;
    }
    void deliver(const char* json) {
        bridge().handlePayload(payload(json));
        // The requests a payload leads to run as tasks; settling gives them their turn, so the
        // checks can follow deliver() directly.
        time->settle();
    }

    std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();

private:
    std::unique_ptr<CallKitBridge> m_bridge;
};

TEST_F(CallKitBridgeTest, APushOpensTheCallThatRingsWithItsCaller) {
    serverCall = directCall(u"c4"_s, kOther, kMe);
    deliver(R"({"type":"call","callId":"c4","roomId":7,"callerId":2,"callerName":"From push"})");
    EXPECT_EQ(controller->phase(), CallPhase::incoming);
    EXPECT_EQ(controller->peer()->displayName, u"From push"_s);
    EXPECT_TRUE(registry->ended.isEmpty());
}

TEST_F(CallKitBridgeTest, ACancelOfTheCurrentCallTouchesNothingElse) {
    ring();
    // ring() without an id rings as c9, the id this cancel names.
    deliver(R"({"type":"call_cancel","callId":"c9"})");
    EXPECT_EQ(controller->phase(), CallPhase::ended) << "the ringing call stops quietly";
    EXPECT_EQ(controller->problem(), std::nullopt);
    EXPECT_EQ(registry->reads, 0) << "the platform's list is not read";
    EXPECT_TRUE(registry->ended.isEmpty());
    EXPECT_EQ(api->count(u"decline c9"_s), 0);

    // Lets the ended view of c9 run out before c8 rings on the same controller.
    advance(kEndedView);
    ring(u"c8"_s);
    run(controller->answer());
    deliver(R"({"type":"call_cancel","callId":"c8"})");
    EXPECT_EQ(controller->phase(), CallPhase::connecting) << "an answered call is not stopped";
    EXPECT_TRUE(registry->ended.isEmpty());
}

TEST_F(CallKitBridgeTest, AnUnknownCancelledCallLeavesThePlatformListUnlessAcceptedThere) {
    // The controller has no call here, so the cancel goes to the platform's list. c5 is ended
    // there if it was not accepted yet; an accepted one is left alone.
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted);
        registry->ended.clear();
        registry->entries = {SystemCallEntry{u"c5"_s, u"Ann"_s, std::nullopt, accepted, {}}};
        deliver(R"({"type":"call_cancel","callId":"c5"})");
        EXPECT_EQ(registry->ended, accepted ? QStringList() : QStringList{u"c5"_s});
    }
    registry->failReads = true;
    deliver(R"({"type":"call_cancel","callId":"c6"})");
    EXPECT_TRUE(log.contains(u"call: not ended (Boom)"_s)) << log.joined().toStdString();
}

TEST_F(CallKitBridgeTest, AColdStartAcceptOfACallThatNoLongerRingsEndsItInTheSystemUi) {
    // The server already has the call as ended, so the late accept must not answer it. The
    // bridge's side of the platform is told through systemUi instead, so it stops showing a call
    // that is gone.
    serverCall = directCall(u"c4"_s, kOther, kMe, CallState::ended);
    deliver(R"({"type":"call","callId":"c4","roomId":7,"callerId":2,"nativeAction":"accept","coldStartCallKit":true})");
    EXPECT_TRUE(systemUi->operations.contains(u"endCall c4"_s));
    EXPECT_EQ(controller->phase(), CallPhase::idle);
    EXPECT_EQ(api->count(u"answer c4"_s), 0);
}

TEST_F(CallKitBridgeTest, ColdStartActionsOnTheCurrentCall) {
    serverCall = directCall(u"c4"_s, kOther, kMe);
    // One payload both opens the call and accepts it: the controller has no call before this line.
    deliver(R"({"type":"call","callId":"c4","roomId":7,"callerId":2,"nativeAction":"accept","coldStartCallKit":true})");
    EXPECT_EQ(api->count(u"answer c4"_s), 1);
    EXPECT_EQ(controller->phase(), CallPhase::connecting);

    deliver(R"({"type":"call","callId":"c4","roomId":7,"callerId":2,"nativeAction":"mute","muted":"yes","coldStartCallKit":true})");
    EXPECT_FALSE(controller->muted()) << "a mute without a bool does nothing";
    deliver(R"({"type":"call","callId":"c4","roomId":7,"callerId":2,"nativeAction":"mute","muted":true,"coldStartCallKit":true})");
    EXPECT_TRUE(controller->muted());
    // Sent a second time because a plain toggle would now unmute.
    deliver(R"({"type":"call","callId":"c4","roomId":7,"callerId":2,"nativeAction":"mute","muted":true,"coldStartCallKit":true})");
    EXPECT_TRUE(controller->muted()) << "the same value is not toggled back";

    deliver(R"({"type":"call","callId":"other","roomId":7,"callerId":2,"nativeAction":"end","coldStartCallKit":true})");
    EXPECT_EQ(controller->phase(), CallPhase::connecting) << "another call's end is not this one's";
    // Carries no type, room or caller: the callId is enough to match the current call. Ending it
    // this way also hangs up on the server, once.
    deliver(R"({"callId":"c4","nativeAction":"remoteEnd","coldStartCallKit":true})");
    EXPECT_EQ(controller->phase(), CallPhase::ended);
    EXPECT_EQ(api->count(u"hangup c4"_s), 1);
}

TEST_F(CallKitBridgeTest, AColdStartDeclineAndAGroupPushWithoutItsController) {
    serverCall = directCall(u"c4"_s, kOther, kMe);
    // This bridge was built without a group controller, so even an accept for g1 leads to no
    // request.
    deliver(R"({"type":"group_call","callId":"g1","roomId":9,"callerId":2,"nativeAction":"accept","coldStartCallKit":true})");
    EXPECT_EQ(api->requests, QStringList()) << "a group push is not the one-to-one controller's";

    deliver(R"({"type":"call","callId":"c4","roomId":7,"callerId":2,"nativeAction":"decline","coldStartCallKit":true})");
    EXPECT_EQ(api->count(u"decline c4"_s), 1);
    EXPECT_EQ(controller->endReason(), CallEndReason::declined);
}

TEST_F(CallKitBridgeTest, StartOpensTheOneToOneCallsThePlatformHolds) {
    serverCall = directCall(u"c4"_s, kOther, kMe);
    // g1 has the group mark in its extra data and is passed over, as this bridge has no group
    // controller. c4 was accepted on the platform, so it is answered right after the fetch instead
    // of being left ringing.
    registry->entries = {SystemCallEntry{u"g1"_s, u"Hikers"_s, std::nullopt, true, {{u"group"_s, u"1"_s}}},
                         SystemCallEntry{u"c4"_s, u"Ann"_s, std::nullopt, true, {{u"peerId"_s, u"2"_s}}}};
    detach(bridge().start(), u"test: bridge"_s);
    time->settle();
    EXPECT_EQ(api->requests, (QStringList{u"fetch c4"_s, u"answer c4"_s}));
    EXPECT_EQ(controller->peer()->displayName, u"Ann"_s);

    registry->failReads = true;
    // A second bridge, since the first has already been started; it shares the controller and the
    // registry, whose read now fails.
    CallKitBridge second(controller, registry);
    detach(second.start(), u"test: bridge"_s);
    time->settle();
    EXPECT_TRUE(log.contains(u"call: active calls not read (Boom)"_s));
}

TEST_F(CallKitBridgeTest, ADisposedBridgeHandlesNothing) {
    serverCall = directCall(u"c4"_s, kOther, kMe);
    bridge().dispose();
    deliver(R"({"type":"call","callId":"c4","roomId":7,"callerId":2})");
    EXPECT_EQ(controller->phase(), CallPhase::idle);
}

// The group call controller's fixture, beside the one-to-one one.
class GroupSide final : public GroupCallControllerTest {
    // GoogleTest declares TestBody() pure virtual; the empty override lets the fixture be made as
    // a plain member. GoogleTest does not run SetUp() or TearDown() on such a member, so it has
    // just its constructor and destructor to rely on.
    void TestBody() override {}
};

// The bridge with both controllers, the inbox and the push source.
class GroupCallKitBridgeTest : public CallKitBridgeTest {
protected:
    // The base fixture's m_bridge is private and separate, and bridge() is not virtual. Use
    // start() or handle() in these tests: deliver() would build a second bridge, without groups,
    // on the same one-to-one controller.
    CallKitBridge& bridgeWithGroups() {
        if (!m_bridge) {
            m_bridge = std::make_unique<CallKitBridge>(controller, registry, group.controller, inbox, source);
        }
        return *m_bridge;
    }
    void start() {
        detach(bridgeWithGroups().start(), u"test: bridge"_s);
        settleBoth();
    }
    void handle(const char* json) {
        bridgeWithGroups().handlePayload(payload(json));
        settleBoth();
    }
    // The two fixtures have a clock of their own, so settling one leaves the other's work waiting.
    void settleBoth() {
        time->settle();
        group.time->settle();
    }

    GroupSide group;
    std::shared_ptr<CallPushInbox> inbox = std::make_shared<CallPushInbox>();
    std::shared_ptr<CallPushSource> source = std::make_shared<CallPushSource>();

private:
    // Declared last, so the bridge is destroyed before the group fixture, and this fixture's hold
    // on the inbox and source ends after it.
    std::unique_ptr<CallKitBridge> m_bridge;
};

TEST_F(GroupCallKitBridgeTest, GroupPushesReachTheGroupControllerFromTheInboxAndTheSource) {
    group.serverCall = groupCall(u"g9"_s, {participant(2, 1)}, CallState::ringing);
    group.serverCall.startedBy = 2;
    group.serverMe = memberState(GroupMemberState::ringing);
    // Opened before the bridge exists: kept, and only the later push of the two.
    inbox->deliver(payload(R"({"type":"group_call","callId":"g8","roomId":7,"starterId":2,"starterName":"Ann"})"));
    inbox->deliver(payload(R"({"type":"group_call","callId":"g9","roomId":7,"starterId":2,"starterName":"Bo"})"));
    start();
    EXPECT_FALSE(inbox->hasKept());
    EXPECT_EQ(group.api->requests, QStringList{u"get g9"_s});
    EXPECT_EQ(group.controller->phase(), GroupCallPhase::incoming);
    EXPECT_EQ(group.controller->starterName(), u"Bo"_s);
    EXPECT_EQ(api->requests, QStringList()) << "nothing reaches the one-to-one controller";

    // A cancel of the ringing group call stops it quietly and leaves the platform's list alone.
    const int reads = registry->reads;
    // Emits the signal directly, the way a push comes in while the bridge runs; the pushes above
    // took the inbox.
    emit source->payload(payload(R"({"type":"call_cancel","callId":"g9"})"));
    settleBoth();
    EXPECT_FALSE(group.controller->isLive());
    EXPECT_EQ(group.controller->problem(), std::nullopt);
    EXPECT_EQ(group.controller->endReason(), std::nullopt);
    // start() has read the list already, so the count is compared with the one taken before the
    // cancel, not with 0.
    EXPECT_EQ(registry->reads, reads);
    EXPECT_TRUE(registry->ended.isEmpty());

    // Once disposed, the bridge takes nothing and the inbox keeps again.
    bridgeWithGroups().dispose();
    inbox->deliver(payload(R"({"type":"group_call","callId":"g7","roomId":7,"starterId":2})"));
    // g7 goes in through the inbox and g6 through the source, so both ways in are seen to be cut.
    emit source->payload(payload(R"({"type":"group_call","callId":"g6","roomId":7,"starterId":2})"));
    settleBoth();
    EXPECT_TRUE(inbox->hasKept());
    EXPECT_EQ(group.api->requests, QStringList{u"get g9"_s});
}

TEST_F(GroupCallKitBridgeTest, ColdStartActionsOnTheCurrentGroupCall) {
    group.serverCall = groupCall(u"g9"_s, {participant(2, 1)}, CallState::ringing);
    group.serverCall.startedBy = 2;
    group.serverMe = memberState(GroupMemberState::ringing);
    handle(R"({"type":"group_call","callId":"g9","roomId":7,"starterId":2,"nativeAction":"accept","coldStartCallKit":true})");
    EXPECT_TRUE(group.api->requests.contains(u"join g9"_s)) << group.api->requests.join(u", "_s).toStdString();
    ASSERT_TRUE(group.controller->isLive());
    const GroupCallPhase joined = group.controller->phase();

    handle(R"({"type":"group_call","callId":"g9","roomId":7,"starterId":2,"nativeAction":"mute","muted":true,"coldStartCallKit":true})");
    EXPECT_TRUE(group.controller->muted());
    handle(R"({"type":"group_call","callId":"g9","roomId":7,"starterId":2,"nativeAction":"mute","muted":true,"coldStartCallKit":true})");
    EXPECT_TRUE(group.controller->muted()) << "the same value is not toggled back";
    handle(R"({"type":"group_call","callId":"g1","roomId":7,"starterId":2,"nativeAction":"end","coldStartCallKit":true})");
    EXPECT_EQ(group.controller->phase(), joined) << "another call's end is not this one's";

    handle(R"({"callId":"g9","nativeAction":"remoteEnd","coldStartCallKit":true})");
    EXPECT_EQ(group.controller->phase(), GroupCallPhase::ended);
    // filter() matches a part of the text, so the request is found even if more follows the id.
    EXPECT_EQ(group.api->requests.filter(u"leave g9"_s).size(), 1) << group.api->requests.join(u", "_s).toStdString();
    EXPECT_EQ(api->requests, QStringList());
}

TEST_F(GroupCallKitBridgeTest, StartOpensTheGroupCallsThePlatformHolds) {
    group.serverCall = groupCall(u"g9"_s, {participant(2, 1)}, CallState::ringing);
    group.serverCall.startedBy = 2;
    group.serverMe = memberState(GroupMemberState::ringing);
    // Not accepted on the platform, so g9 is fetched and left ringing, unlike the accepted c4 in
    // the one-to-one test. With no push to read, the starter's name comes from the entry's extra
    // data.
    registry->entries = {SystemCallEntry{u"g9"_s, u"Hikers"_s, std::nullopt, false, {{u"group"_s, u"1"_s}, {u"starterName"_s, u"Bo"_s}}}};
    start();
    EXPECT_EQ(group.api->requests, QStringList{u"get g9"_s});
    EXPECT_EQ(group.controller->phase(), GroupCallPhase::incoming);
    EXPECT_EQ(group.controller->starterName(), u"Bo"_s);
}

} // namespace
} // namespace ravolin::test
