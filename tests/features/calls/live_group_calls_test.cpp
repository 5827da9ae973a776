// The live group calls of the signed-in user against frames and loads, the call-active
// flag over both calls, and the store of the joined session.
#include "group_call_fixture.h"

#include "core/async/detach.h"
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/net/api_error.h"
#include "core/settings/key_value_store.h"
#include "core/state/provider_container.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/call_providers.h"
#include "features/calls/call_signal_channel.h"
#include "features/calls/live_group_calls.h"

#include <QJsonArray>
#include <QTemporaryDir>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The participant is the same in each call built here, so two calls differ just by id, room,
// revision and state.
GroupCall inRoom(const QString& id, qint64 roomId, qint64 rev, CallState state = CallState::active) {
    GroupCall call = groupCall(id, {participant(2, 1)}, state, rev);
    call.roomId = roomId;
    return call;
}

// Runs the real live list, controllers and signal channel on fake servers, media, system call
// screen, session store and clock. The helpers that deliver, answer, run or load end by settling
// the fake time, so a test can check the outcome on its next line.
class LiveGroupCallsTest : public ::testing::Test {
protected:
    LiveGroupCallsTest()
        : container({
              callSignalContextProvider.overrideWithValue(CallSignalContext{1, channel, {}, {}}),
              groupCallsApiProvider.overrideWithValue(std::static_pointer_cast<GroupCallsApi>(api)),
              callsApiProvider.overrideWithValue(std::static_pointer_cast<CallsApi>(directApi)),
              webRtcStackProvider.overrideWithValue(std::static_pointer_cast<WebRtcStack>(stack)),
              systemCallUiProvider.overrideWithValue(std::static_pointer_cast<SystemCallUi>(systemUi)),
              groupCallSessionStoreProvider.overrideWithValue(std::static_pointer_cast<GroupCallSessionStore>(store)),
              timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)),
              clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
          }) {
        // The lambda reads liveAnswer at the time of each request, so a load started after
        // answerLoad waits on the new completer.
        api->onLive = [this] { return liveAnswer.future(); };
    }

    QMap<qint64, GroupCall> live() { return container.read(liveGroupCallsProvider); }
    // The frame enters as JSON at the socket and passes through the signal channel, so the parsing
    // of the call is covered too.
    void deliver(const QString& type, const GroupCall& call) {
        socket->deliver(QJsonObject{{u"type"_s, type}, {u"call"_s, groupCallJson(call)}});
        time->settle();
    }
    // Answers the load that waits, and makes the next one wait.
    void answerLoad(QList<GroupCall> calls) {
        // Each call gets the silent member state. A test that needs another state, such as joined
        // or missed, builds its responses by hand.
        QList<GroupCallResponse> responses;
        for (const GroupCall& call : calls) {
            responses << GroupCallResponse{call, memberState(GroupMemberState::silent), std::nullopt};
        }
        // The swap comes before completing: a load that starts while this answer is handled then
        // gets a fresh future instead of one already answered.
        const Completer<QList<GroupCallResponse>> answering = std::exchange(liveAnswer, {});
        answering.complete(responses);
        time->settle();
    }
    // The operation is detached rather than awaited, so one that stays waiting on a fake does not
    // block the test.
    void run(QCoro::Task<> operation) {
        detach(std::move(operation), u"test: operation"_s);
        time->settle();
    }
    // Asks for a load on top of those that follow the socket coming online. With the default
    // onLive it stays open until answerLoad.
    void load() {
        detach(container.read(liveGroupCallsProvider.notifier()).load(), u"test: load"_s);
        time->settle();
    }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::shared_ptr<FakeFrameChannel> socket = std::make_shared<FakeFrameChannel>();
    std::shared_ptr<CallSignalChannel> channel = std::make_shared<CallSignalChannel>(socket);
    std::shared_ptr<FakeGroupCallsApi> api = std::make_shared<FakeGroupCallsApi>();
    std::shared_ptr<FakeCallsApi> directApi = std::make_shared<FakeCallsApi>();
    std::shared_ptr<FakeWebRtcStack> stack = std::make_shared<FakeWebRtcStack>();
    std::shared_ptr<FakeSystemCallUi> systemUi = std::make_shared<FakeSystemCallUi>();
    std::shared_ptr<MemoryGroupCallSessionStore> store = std::make_shared<MemoryGroupCallSessionStore>();
    Completer<QList<GroupCallResponse>> liveAnswer;
    LogCapture log;
    // Declared last: its overrides copy the pointers above, which must be built by then, and it is
    // destroyed before the log and the fakes' own members.
    ProviderContainer container;
};

// Room 7 follows g1 through revisions 3, 2 (ignored) and 4 to its end at 5. From then on no frame
// or list brings g1 back, whatever its revision.
TEST_F(LiveGroupCallsTest, TheListLoadsOnlineAndFollowsTheFramesByRevision) {
    EXPECT_TRUE(live().isEmpty());
    time->settle();
    EXPECT_EQ(api->count(u"live"_s), 1) << "online at the start: loaded right after";
    answerLoad({inRoom(u"g1"_s, 7, 3), inRoom(u"g2"_s, 8, 1)});
    // The map is keyed by room and sorted, so the keys compare as an ascending list.
    EXPECT_EQ(live().keys(), (QList<qint64>{7, 8}));

    deliver(u"call.group.updated"_s, inRoom(u"g1"_s, 7, 2));
    EXPECT_EQ(live().value(7).rev, 3) << "a lower revision is ignored";
    deliver(u"call.group.updated"_s, inRoom(u"g1"_s, 7, 4));
    EXPECT_EQ(live().value(7).rev, 4);
    deliver(u"call.group.ended"_s, inRoom(u"g1"_s, 7, 5, CallState::ended));
    EXPECT_FALSE(live().contains(7));
    // Revision 9 is above the 5 the call ended with, so comparing revisions alone would let it in.
    // The end itself has to be remembered.
    deliver(u"call.group.updated"_s, inRoom(u"g1"_s, 7, 9));
    EXPECT_FALSE(live().contains(7)) << "a late update of an ended call";
    deliver(u"call.group.ring"_s, inRoom(u"g3"_s, 9, 1));
    EXPECT_TRUE(live().contains(9));
    // Room 8 holds g2 while the frame ends g0, so an end must match the call id and not just the
    // room.
    deliver(u"call.group.ended"_s, inRoom(u"g0"_s, 8, 1, CallState::ended));
    EXPECT_TRUE(live().contains(8)) << "the end of another call of the room";

    // A list that still holds an ended call does not bring it back.
    socket->setOnline(false);
    socket->setOnline(true);
    time->settle();
    EXPECT_EQ(api->count(u"live"_s), 2) << "every time the socket comes online";
    // g1 comes with revision 6, again above its end at 5, yet room 7 stays out while 8 and 9
    // remain.
    answerLoad({inRoom(u"g1"_s, 7, 6), inRoom(u"g2"_s, 8, 1), inRoom(u"g3"_s, 9, 1)});
    EXPECT_EQ(live().keys(), (QList<qint64>{8, 9}));
}

TEST_F(LiveGroupCallsTest, FramesDuringALoadWinOverItAndAFailedLoadKeepsTheList) {
    time->settle();
    answerLoad({inRoom(u"g2"_s, 8, 1)});
    // Left unanswered, so the next two frames fall between the request and its answer.
    load();
    deliver(u"call.group.ring"_s, inRoom(u"g4"_s, 10, 1));
    deliver(u"call.group.ended"_s, inRoom(u"g2"_s, 8, 2, CallState::ended));
    // The answer is older than the frames: it lacks g4, which has rung since, and still holds g2,
    // which has ended. Room 10 must stay and room 8 must not return.
    answerLoad({inRoom(u"g2"_s, 8, 1)});
    EXPECT_EQ(live().keys(), (QList<qint64>{10}));

    // Replaces the waiting answer with an immediate failure. The load below must then leave room
    // 10 in place and log the error's type.
    api->onLive = [] {
        return failedWith<QList<GroupCallResponse>>(std::make_exception_ptr(ApiError(ApiErrorKind::network, 0, std::nullopt, {})));
    };
    load();
    EXPECT_EQ(live().keys(), (QList<qint64>{10}));
    EXPECT_TRUE(log.contains(u"group calls: live not loaded (ApiError)"_s));
}

TEST_F(LiveGroupCallsTest, EachLoadLetsTheControllerDropStoppedRingsAndLeaveAStaleSession) {
    // A stored pair of call and session that this controller did not join itself. The session id
    // is what the leave request checked below has to carry.
    run(store->save(u"g5"_s, u"s1-2"_s));
    const auto controller = container.read(groupCallControllerProvider);
    ASSERT_NE(controller, nullptr);
    // Read for its effect: the first read sets up the live list, which then asks for its first
    // load.
    live();
    time->settle();
    QList<GroupCallResponse> loaded{
        GroupCallResponse{inRoom(u"g5"_s, 7, 1), joinedAs(participant(1, 2)), std::nullopt},
        GroupCallResponse{inRoom(u"g6"_s, 8, 1), memberState(GroupMemberState::missed), std::nullopt},
    };
    const Completer<QList<GroupCallResponse>> answering = std::exchange(liveAnswer, {});
    answering.complete(loaded);
    time->settle();
    EXPECT_EQ(api->count(u"leave g5 s1-2"_s), 1);
    EXPECT_EQ(store->read(), std::nullopt);
    EXPECT_TRUE(systemUi->operations.contains(u"dismiss g6"_s));
}

TEST_F(LiveGroupCallsTest, TheCallActiveFlagIsTrueWhileEitherCallIsBusyAndTheEndedViewIsNot) {
    api->onCreate = [](qint64, CallKind) {
        const GroupCallParticipant mine = participant(1, 1);
        return completedWith(GroupCallResponse{groupCall(u"g1"_s, {mine}, CallState::ringing), joinedAs(mine), testIce()});
    };
    // This leave gets no answer, so the ended phase asserted below cannot depend on the server's
    // reply.
    api->onLeave = [](const QString&, const QString&) { return Completer<GroupCallResponse>().future(); };
    directApi->onStart = [](qint64, CallKind) { return completedWith(DirectCallResponse{directCall(u"c1"_s, 1, 2), testIce()}); };
    directApi->onHangup = [](const QString&) { return completedWith(directCall(u"c1"_s, 1, 2, CallState::ended)); };
    const auto group = container.read(groupCallControllerProvider);
    const auto direct = container.read(callControllerProvider);
    const auto active = [this] { return container.read(callActiveProvider); };
    EXPECT_FALSE(active());
    run(group->startGroupCall(7, CallKind::voice));
    EXPECT_TRUE(active());
    run(direct->startCall(CallKind::voice, CallPeer::ofUserId(2), 3));
    EXPECT_TRUE(group->isHeld()) << "the one-to-one call has its own media";
    run(group->leave());
    // The ended view must still be there, not yet closed; otherwise the last check of the flag
    // would not show that an ended view counts as not busy.
    ASSERT_EQ(group->phase(), GroupCallPhase::ended);
    EXPECT_TRUE(active()) << "the one-to-one call is still busy";
    run(direct->hangUp());
    EXPECT_FALSE(active()) << "both ended views count as not busy";
    EXPECT_FALSE(group->isHeld());
}

TEST(GroupCallSessionStoreTest, TheKeyValueStoreKeepsThePairAndNothingElse) {
    QTemporaryDir folder;
    auto values = std::make_shared<KeyValueStore>(folder.filePath(u"prefs.json"_s));
    KeyValueGroupCallSessionStore store(values);
    EXPECT_EQ(store.read(), std::nullopt);
    runTask(store.save(u"g1"_s, u"s1"_s));
    EXPECT_EQ(values->value(u"groupCalls.session"_s), QJsonValue(QJsonArray{u"g1"_s, u"s1"_s}));
    // A second store opened on the same path has to read the file, so this cannot pass on values
    // the first one holds in memory.
    EXPECT_EQ(KeyValueGroupCallSessionStore(std::make_shared<KeyValueStore>(values->path())).read(),
              (StoredGroupCallSession{u"g1"_s, u"s1"_s}))
        << "on disk";
    runTask(values->setValue(u"groupCalls.session"_s, QJsonArray{u"g1"_s}));
    EXPECT_EQ(store.read(), std::nullopt) << "not a pair";
    // A valid pair replaces the malformed one first, so that clear has a real session to remove.
    // The key itself must go, not just its value.
    runTask(store.save(u"g2"_s, u"s2"_s));
    runTask(store.clear());
    EXPECT_FALSE(values->contains(u"groupCalls.session"_s));
}

TEST(GroupCallSessionStoreTest, WithoutAKeyValueStoreTheSessionIsKeptInMemory) {
    // No overrides here, so the read gives the provider's own default.
    ProviderContainer container;
    const auto store = container.read(groupCallSessionStoreProvider);
    EXPECT_NE(dynamic_cast<MemoryGroupCallSessionStore*>(store.get()), nullptr);
}

} // namespace
} // namespace ravolin::test
