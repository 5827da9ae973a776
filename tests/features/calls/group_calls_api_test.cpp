// The group calls REST client against the test backend, with the frames each member's
// socket would get, and the backend's relay of the signals between joined sessions.
#include "backend_clients.h"

#include "calls/group_calls_area.h"
#include "chat/chat_rooms.h"
#include "core/async/run_task.h"
#include "core/net/api_error.h"
#include "features/calls/group_calls_api.h"
#include "support/fake_time.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// Runs the REST client against a test backend for four signed-in users: Ada, Bo and Cy share a
// room and the fourth is outside it. Requests go through each user's own client and are waited for
// with runTask, while what the server pushes is read from the backend's list of frames per user.
// So a test sees both the answer and what the others were told. Signals skip the socket and are
// handed straight to the backend. The members depend on their order: time, backend, clients, then
// their APIs.
class GroupCallsApiTest : public ::testing::Test {
protected:
    GroupCallsApiTest() {
        // Done in the body, when all the members are initialised and the users have their ids; the
        // room's initial 0 is replaced here.
        room = backend.chatRooms().createGroup(u"Hikers"_s, ada.user.id, {bo.user.id, cy.user.id});
    }

    // The types of every frame listed for the user, in order. Comparing the entire list therefore
    // also proves that nothing else was sent.
    QStringList frameTypes(qint64 userId) {
        QStringList types;
        for (const QJsonObject& frame : backend.groupCalls().framesTo(userId)) {
            types << frame.value("type"_L1).toString();
        }
        return types;
    }
    // The user must have at least one frame, as last() may not be called on an empty list.
    QJsonObject lastFrame(qint64 userId) { return backend.groupCalls().framesTo(userId).last(); }
    // Turns a request into a text to compare: the error's code, "none" for an API error without
    // one, or "answered" when it succeeded. Other exceptions pass through and fail the test.
    static QString codeOf(QCoro::Task<GroupCallResponse> request) {
        try {
            runTask(std::move(request));
        } catch (const ApiError& error) {
            return error.code().value_or(u"none"_s);
        }
        return u"answered"_s;
    }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    // Starts the backend while the members are initialised, in order of declaration, so it is
    // running before the clients below sign in.
    quint16 port = backend.start();
    BackendClient ada = BackendClient::signIn(backend, u"ada@example.com"_s);
    BackendClient bo = BackendClient::signIn(backend, u"bo@example.com"_s);
    BackendClient cy = BackendClient::signIn(backend, u"cy@example.com"_s);
    BackendClient outsider = BackendClient::signIn(backend, u"eve@example.com"_s);
    RestGroupCallsApi adaApi{ada.api};
    RestGroupCallsApi boApi{bo.api};
    RestGroupCallsApi cyApi{cy.api};
    RestGroupCallsApi outsiderApi{outsider.api};
    qint64 room = 0;
};

TEST_F(GroupCallsApiTest, ACallRingsTheOthersGrowsWithEachJoinAndEndsWithTheLastToLeave) {
    const GroupCallResponse started = runTask(adaApi.create(room, CallKind::video));
    EXPECT_EQ(started.groupCall.state, CallState::ringing);
    EXPECT_EQ(started.groupCall.kind, CallKind::video);
    EXPECT_EQ(started.groupCall.startedBy, ada.user.id);
    ASSERT_TRUE(started.me && started.me->isJoinedSession());
    EXPECT_EQ(started.groupCall.participants.size(), 1);
    ASSERT_TRUE(started.ice.has_value());
    EXPECT_EQ(frameTypes(bo.user.id), QStringList{u"call.group.ring"_s});
    EXPECT_TRUE(frameTypes(ada.user.id).isEmpty());
    EXPECT_EQ(runTask(boApi.get(started.groupCall.id)).me->state, GroupMemberState::ringing);

    const GroupCallResponse joined = runTask(boApi.join(started.groupCall.id));
    // joinSeq grows with each join, so the one who came later has the higher number.
    EXPECT_GT(*joined.me->joinSeq, *started.me->joinSeq);
    EXPECT_GT(joined.groupCall.rev, started.groupCall.rev);
    EXPECT_EQ(frameTypes(cy.user.id), (QStringList{u"call.group.ring"_s, u"call.group.updated"_s}));
    const QList<GroupCallResponse> live = runTask(cyApi.live());
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live.first().me->state, GroupMemberState::ringing);
    EXPECT_EQ(live.first().groupCall.participants.size(), 2);

    // Cy declines while two others are in the call. This changes only Cy's own state, and Cy goes
    // on receiving updates.
    runTask(cyApi.decline(started.groupCall.id));
    EXPECT_EQ(runTask(cyApi.get(started.groupCall.id)).me->state, GroupMemberState::declined);
    // Lets the ringing run out without waiting. Two have joined by now, so the call is active
    // afterwards and not ended.
    time->advance(testbackend::GroupCallsArea::kRingTime);
    EXPECT_EQ(lastFrame(cy.user.id).value("type"_L1).toString(), u"call.group.updated"_s);
    // Looked for anywhere in the list, so the test does not say whether the decline or the end of
    // the ring time sent it.
    EXPECT_TRUE(frameTypes(cy.user.id).contains(u"call.group.ring_stop"_s));
    EXPECT_EQ(runTask(adaApi.get(started.groupCall.id)).groupCall.state, CallState::active);

    // Leaving names the session and not just the user. Ada is still there, so she gets an update
    // and the call lives on until she leaves too.
    runTask(boApi.leave(started.groupCall.id, *joined.me->sessionId));
    EXPECT_EQ(lastFrame(ada.user.id).value("type"_L1).toString(), u"call.group.updated"_s);
    runTask(adaApi.leave(started.groupCall.id, *started.me->sessionId));
    // Cy never joined and is still told of the end.
    const QJsonObject ended = lastFrame(cy.user.id);
    EXPECT_EQ(ended.value("type"_L1).toString(), u"call.group.ended"_s);
    EXPECT_EQ(ended.value("call"_L1).toObject().value("endReason"_L1).toString(), u"HANGUP"_s);
    EXPECT_TRUE(runTask(adaApi.live()).isEmpty());
    // An ended call refuses a join by its state, with a code other than the one for a call that is
    // not found.
    EXPECT_EQ(codeOf(cyApi.join(started.groupCall.id)), u"CALL_STATE"_s);
}

TEST_F(GroupCallsApiTest, RefusalsCarryTheirCodes) {
    // Set before the call is created: Ada and Bo fill the two places, and Cy's join further down
    // is the one too many.
    backend.groupCalls().setMaxParticipants(2);
    const GroupCallResponse started = runTask(adaApi.create(room, CallKind::voice));
    EXPECT_EQ(codeOf(boApi.create(room, CallKind::voice)), u"GROUP_CALL_LIVE"_s);
    EXPECT_EQ(codeOf(outsiderApi.create(room, CallKind::voice)), u"NOT_A_MEMBER"_s);
    // Creating tells the outsider about membership, but joining answers as if there were no such
    // call.
    EXPECT_EQ(codeOf(outsiderApi.join(started.groupCall.id)), u"CALL_NOT_FOUND"_s);
    runTask(boApi.join(started.groupCall.id));
    EXPECT_EQ(codeOf(cyApi.join(started.groupCall.id)), u"CALL_FULL"_s);
}

TEST_F(GroupCallsApiTest, SignalsGoOnlyBetweenJoinedSessionsAndFromTheSendersOwn) {
    const GroupCallResponse started = runTask(adaApi.create(room, CallKind::voice));
    const GroupCallResponse joined = runTask(boApi.join(started.groupCall.id));
    const QString callId = started.groupCall.id;
    // The frame holds the sending session but not the sending user. The user is the first argument
    // of handleClientFrame, which is why the relayed "from" is checked below.
    const auto signal = [&](const QString& fromSession, qint64 to, const QString& toSession) {
        return QJsonObject{{u"type"_s, u"call.group.signal"_s}, {u"callId"_s, callId},  {u"fromSession"_s, fromSession},
                           {u"to"_s, to},                       {u"toSession"_s, toSession}, {u"signal"_s, u"ice"_s},
                           {u"payload"_s, QJsonObject{{u"candidate"_s, u"c"_s}}}};
    };
    const QString adaSession = *started.me->sessionId;
    const QString boSession = *joined.me->sessionId;
    // No value means that the signal was accepted; a refusal returns the error frame for the
    // sender.
    EXPECT_EQ(backend.groupCalls().handleClientFrame(bo.user.id, signal(boSession, ada.user.id, adaSession)), std::nullopt);
    const QJsonObject relayed = lastFrame(ada.user.id);
    EXPECT_EQ(relayed.value("from"_L1).toInteger(), bo.user.id) << "from the sending socket's user";
    EXPECT_EQ(relayed.value("fromSession"_L1).toString(), boSession);

    // The session is a joined one but belongs to Bo, so it is the mismatch with Cy as the sender
    // that gets refused.
    const auto refused = backend.groupCalls().handleClientFrame(cy.user.id, signal(boSession, ada.user.id, adaSession));
    ASSERT_TRUE(refused.has_value()) << "another user's session";
    EXPECT_EQ(refused->value("type"_L1).toString(), u"error"_s);
    EXPECT_EQ(refused->value("callId"_L1).toString(), callId);
    EXPECT_TRUE(backend.groupCalls().handleClientFrame(bo.user.id, signal(boSession, cy.user.id, u"none"_s)).has_value())
        << "to a session that did not join";

    // One update withheld: only a fetch of the call tells Cy of Bo's leaving.
    backend.groupCalls().withholdNextUpdate(cy.user.id);
    // The count is the same after Bo leaves, so Cy was told nothing, yet the fetch shows one
    // participant where there were two.
    const qsizetype before = backend.groupCalls().framesTo(cy.user.id).size();
    runTask(boApi.leave(callId, boSession));
    EXPECT_EQ(backend.groupCalls().framesTo(cy.user.id).size(), before);
    EXPECT_EQ(runTask(cyApi.get(callId)).groupCall.participants.size(), 1);
}

} // namespace
} // namespace ravolin::test
