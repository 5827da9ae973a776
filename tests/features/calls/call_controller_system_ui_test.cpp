// What the controller does with the events of a system call UI.
#include "call_controller_fixture.h"

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// Leaves the muted, group and caller fields at their defaults; tests that need them set them on
// the returned event.
SystemCallUiEvent uiEvent(SystemCallUiEventKind kind, const QString& callId) {
    SystemCallUiEvent event;
    event.kind = kind;
    event.callId = callId;
    return event;
}

TEST_F(CallControllerTest, ASystemUiThatShowsIncomingCallsIsAskedTo) {
    systemUi->showsIncoming = false;
    ring();
    EXPECT_TRUE(systemUi->operations.contains(u"showIncoming c9"_s));
    // The socket is held while the call still rings. A ring that is not passed to the system UI
    // takes no hold, as RingingShowsTheCallerFromTheRoomList checks.
    EXPECT_EQ(channel->holds, QList<bool>{true});
}

TEST_F(CallControllerTest, SystemUiEventsDriveTheCall) {
    ring();
    // Fetches the call at once, ahead of the controller's own first check at fifty seconds.
    systemUi->raise(uiEvent(SystemCallUiEventKind::ringCheck, u"c9"_s));
    time->settle();
    EXPECT_EQ(api->count(u"fetch c9"_s), 1);

    systemUi->raise(uiEvent(SystemCallUiEventKind::answered, u"c9"_s));
    time->settle();
    EXPECT_EQ(api->count(u"answer c9"_s), 1);
    EXPECT_EQ(controller->phase(), CallPhase::connecting);

    SystemCallUiEvent mute = uiEvent(SystemCallUiEventKind::muted, u"c9"_s);
    // The kind does not say whether to mute or unmute; this field does.
    mute.muted = true;
    systemUi->raise(mute);
    time->settle();
    EXPECT_TRUE(controller->muted());

    // Has the same kind and call id as the event that ends the call below. The group flag is the
    // only difference.
    SystemCallUiEvent group = uiEvent(SystemCallUiEventKind::ended, u"c9"_s);
    group.group = true;
    systemUi->raise(group);
    time->settle();
    EXPECT_EQ(controller->phase(), CallPhase::connecting) << "group events are the group controller's";

    systemUi->raise(uiEvent(SystemCallUiEventKind::ended, u"c9"_s));
    time->settle();
    EXPECT_EQ(controller->endReason(), CallEndReason::hangup);
}

TEST_F(CallControllerTest, DecliningFromTheSystemUi) {
    ring();
    // A decline for a call that is not the current one still goes to the server, but leaves the
    // ringing call alone.
    systemUi->raise(uiEvent(SystemCallUiEventKind::declined, u"other"_s));
    time->settle();
    EXPECT_EQ(api->count(u"decline other"_s), 1);
    EXPECT_EQ(controller->phase(), CallPhase::incoming);
    systemUi->raise(uiEvent(SystemCallUiEventKind::declined, u"c9"_s));
    time->settle();
    EXPECT_EQ(controller->endReason(), CallEndReason::declined);
    EXPECT_EQ(api->count(u"decline c9"_s), 1);
}

// The system UI already shows c2, so it must be told to end it. A second call that comes by a
// ringing frame needs no such step.
TEST_F(CallControllerTest, ASecondCallFromTheSystemUiIsRefusedThere) {
    placeCall();
    SystemCallUiEvent shown = uiEvent(SystemCallUiEventKind::shown, u"c2"_s);
    shown.caller = CallPeer::ofUserId(3);
    systemUi->raise(shown);
    time->settle();
    EXPECT_TRUE(systemUi->operations.contains(u"endCall c2"_s));
    EXPECT_EQ(controller->call()->id, u"c1"_s);
}

TEST_F(CallControllerTest, ACallShownByTheSystemUiIsFetchedAndRings) {
    // The event carries an id and a caller but no call record, so the controller fetches the
    // record and finds this one.
    serverCall = directCall(u"c4"_s, kOther, kMe);
    SystemCallUiEvent shown = uiEvent(SystemCallUiEventKind::shown, u"c4"_s);
    shown.caller = CallPeer{kOther, u"From push"_s, std::nullopt, false};
    systemUi->raise(shown);
    time->settle();
    EXPECT_EQ(controller->phase(), CallPhase::incoming);
    // The event's name wins over "Saraa", which the peer lookup would give.
    EXPECT_EQ(controller->peer()->displayName, u"From push"_s);
    EXPECT_EQ(channel->holds, QList<bool>{true}) << "a call the system UI shows keeps the socket";

    // One that no longer rings is ended in the system UI.
    advance(std::chrono::seconds(70));
    // By now c4 is gone: it was missed at 60 s and its ended view closed at 64 s, so c5 does not
    // meet a live call.
    serverCall = directCall(u"c5"_s, kOther, kMe, CallState::ended);
    systemUi->raise(uiEvent(SystemCallUiEventKind::answered, u"c5"_s));
    time->settle();
    EXPECT_TRUE(systemUi->operations.contains(u"endCall c5"_s));
}

} // namespace
} // namespace ravolin::test
