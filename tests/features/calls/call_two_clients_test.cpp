// Two signed-in users call each other through the test backend, each with a chat
// repository on the chat socket, a call controller and real media.
#include "backend_call_client.h"

#include "calls/calls_area.h"
#include "chat/chat_rooms.h"
#include "chat/chat_socket_hub.h"
#include "core/async/detach.h"
#include "coturn_server.h"
#include "support/wait_until.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Levels in dB below full scale: the other side's tone, and silence.
constexpr double kHeard = -45;
// The 25 dB between the two limits belong to neither: at -60 a tone is no longer heard but not yet
// silent. A level wavering around one limit therefore cannot pass for both states.
constexpr double kSilent = -70;

// The members are built in the order they are declared, which matters here: the backend exists and
// is started before the clients that use it, and on the way out the clients go first. Each test
// gets a new backend and a new pair.
class CallTwoClientsTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can take both
    // connections and the room for granted.
    void SetUp() override {
        room = backend.chatRooms().directRoom(ada.client.user.id, bob.client.user.id);
        ASSERT_TRUE(ada.connect());
        ASSERT_TRUE(bob.connect());
    }

    // Ada calls Bob and Bob answers; both wait for the other's audio.
    void callAndAnswer() {
        // The call is started without being awaited, because it can only go on once Bob's side has
        // acted; the waits below follow it through the phases instead.
        detach(ada.controller->startCall(CallKind::voice, CallPeer::ofUserId(bob.client.user.id), room), u"test: call"_s);
        ASSERT_TRUE(waitUntil([&] { return bob.controller->phase() == CallPhase::incoming; }, 10s));
        EXPECT_EQ(ada.controller->phase(), CallPhase::outgoing);
        // Started before the answer, so the time covers everything Bob would wait through until
        // both sides hear each other.
        sinceAnswer.start();
        detach(bob.controller->answer(), u"test: answer"_s);
        // The controllers have media only from some point in the call on, so this wait comes
        // before a meter is put on either side.
        ASSERT_TRUE(waitUntil([&] { return bob.controller->media() && ada.controller->media(); }, 10s));
        ASSERT_TRUE(ada.watchMedia());
        ASSERT_TRUE(waitUntil(
            [&] { return ada.controller->phase() == CallPhase::active && bob.controller->phase() == CallPhase::active; }, 20s))
            << toString(ada.controller->phase()).toStdString() << " " << toString(bob.controller->phase()).toStdString();
        ASSERT_TRUE(bob.watchMedia());
        ASSERT_TRUE(waitUntil([&] { return ada.hears.latest() > kHeard && bob.hears.latest() > kHeard; }, 20s))
            << ada.hears.latest() << " " << bob.hears.latest();
    }

    // The ICE restarts sent to the user so far.
    qsizetype restartsTo(qint64 userId) {
        // The list is kept in a local because begin and end must belong to the same list. A frame
        // without a "signal" field reads as an empty string and is not counted.
        const QList<QJsonObject> frames = backend.calls().framesTo(userId);
        return std::count_if(frames.begin(), frames.end(),
                             [](const QJsonObject& frame) { return frame.value("signal"_L1).toString() == "restart"_L1; });
    }

    testbackend::TestBackend backend;
    // The initialiser is what starts the backend, so this line has to stay above the two clients.
    quint16 port = backend.start();
    // The tones differ, 440 here and 660 for Bob.
    BackendCallClient ada{backend, u"ada@example.com"_s, 440};
    BackendCallClient bob{backend, u"bob@example.com"_s, 660};
    qint64 room = 0;
    QElapsedTimer sinceAnswer;
};

TEST_F(CallTwoClientsTest, ACallIsAnsweredCarriesAudioBothWaysMutesAndEnds) {
    // A failed ASSERT inside callAndAnswer only leaves that helper; this wrapper makes it end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(callAndAnswer());
    RecordProperty("answerToAudioMs", int(sinceAnswer.elapsed()));

    detach(ada.controller->toggleMute(), u"test: mute"_s);
    EXPECT_TRUE(waitUntil([&] { return bob.hears.latest() < kSilent; }, 5s)) << bob.hears.latest();
    // Muting works one way only: Bob's tone must still reach Ada.
    EXPECT_GT(ada.hears.latest(), kHeard);
    detach(ada.controller->toggleMute(), u"test: unmute"_s);
    EXPECT_TRUE(waitUntil([&] { return bob.hears.latest() > kHeard; }, 5s));

    // The side that did not start the call ends it, and the check is made at the other end, so the
    // hang-up has to travel through the backend.
    detach(bob.controller->hangUp(), u"test: hang up"_s);
    ASSERT_TRUE(waitUntil([&] { return ada.controller->phase() == CallPhase::ended; }, 10s));
    EXPECT_EQ(ada.controller->endReason(), CallEndReason::hangup);
}

TEST_F(CallTwoClientsTest, DeclinedAndBusyCalls) {
    detach(ada.controller->startCall(CallKind::voice, CallPeer::ofUserId(bob.client.user.id), room), u"test: call"_s);
    ASSERT_TRUE(waitUntil([&] { return bob.controller->phase() == CallPhase::incoming; }, 10s));
    detach(bob.controller->decline(), u"test: decline"_s);
    ASSERT_TRUE(waitUntil([&] { return ada.controller->phase() == CallPhase::ended; }, 10s));
    EXPECT_EQ(ada.controller->endReason(), CallEndReason::declined);

    // Bob is in another call when Ada calls again.
    BackendCallClient cy{backend, u"cy@example.com"_s, 880};
    ASSERT_TRUE(cy.connect());
    const qint64 cyRoom = backend.chatRooms().directRoom(cy.client.user.id, bob.client.user.id);
    detach(cy.controller->startCall(CallKind::voice, CallPeer::ofUserId(bob.client.user.id), cyRoom), u"test: call"_s);
    // Cy's call has to be ringing at Bob before Ada calls, or Bob would not be busy yet.
    ASSERT_TRUE(waitUntil([&] { return bob.controller->phase() == CallPhase::incoming; }, 10s));
    detach(ada.controller->startCall(CallKind::voice, CallPeer::ofUserId(bob.client.user.id), room), u"test: call"_s);
    ASSERT_TRUE(waitUntil([&] { return ada.controller->phase() == CallPhase::ended; }, 10s));
    // Busy is read as a problem here, while the decline above came as an end reason.
    EXPECT_EQ(ada.controller->problem(), CallProblem::busy);
    // Bob never answered Cy, so this also shows that a ringing call ends for the callee when the
    // caller gives up.
    detach(cy.controller->hangUp(), u"test: hang up"_s);
    ASSERT_TRUE(waitUntil([&] { return bob.controller->phase() == CallPhase::ended; }, 10s));
}

TEST_F(CallTwoClientsTest, DelayedSignalsStillConnect) {
    // Set before the call, so that its signals are held back from the first one on.
    backend.calls().setSignalDelay(300ms);
    ASSERT_NO_FATAL_FAILURE(callAndAnswer());
}

TEST_F(CallTwoClientsTest, ARelayOnlyCallReconnectsAfterTheSocketAndThePathDrop) {
    CoturnServer turn;
    if (!turn.start()) {
        GTEST_SKIP() << "coturn is not installed (scripts/setup installs it)";
    }
    const IceConfig relay = turn.relayIce();
    // The relay's settings have to be in place before the call starts, since the connection is
    // built from them.
    backend.calls().setIce(testbackend::CallIceSettings{relay.urls, relay.username, relay.credential, std::nullopt});
    ASSERT_NO_FATAL_FAILURE(callAndAnswer());

    // The caller's socket and the relayed path go at once; the socket comes back by itself.
    backend.chatSockets().dropUser(ada.client.user.id);
    turn.pause();
    ASSERT_TRUE(waitUntil([&] { return ada.controller->phase() == CallPhase::reconnecting; }, 30s))
        << toString(ada.controller->phase()).toStdString();
    // A restart goes out while the path is still down; its checks succeed once it is back.
    ASSERT_TRUE(waitUntil([&] { return restartsTo(bob.client.user.id) > 0; }, 20s))
        << toString(ada.controller->phase()).toStdString() << (ada.repository->isOnline() ? ", online" : ", offline");
    turn.resume();
    QElapsedTimer sinceResume;
    sinceResume.start();
    ASSERT_TRUE(waitUntil([&] { return ada.controller->phase() == CallPhase::active; }, 30s))
        << toString(ada.controller->phase()).toStdString() << " after " << restartsTo(bob.client.user.id) << " restarts";
    RecordProperty("resumeToActiveMs", int(sinceResume.elapsed()));
    RecordProperty("restarts", int(restartsTo(bob.client.user.id)));
    // A new meter forgets the levels from before the drop; with the old one the wait below could
    // pass on a tone heard earlier.
    bob.hears = LevelMeter();
    ASSERT_TRUE(bob.watchMedia());
    EXPECT_TRUE(waitUntil([&] { return bob.hears.latest() > kHeard; }, 10s));
}

} // namespace
} // namespace ravolin::test
