// The calls REST client against the test backend, with its call frames.
#include "backend_clients.h"

#include "calls/calls_area.h"
#include "chat/chat_rooms.h"
#include "core/async/run_task.h"
#include "core/net/api_error.h"
#include "features/calls/calls_api.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// Drives two signed-in clients, a caller and a callee, through the calls API against the test
// backend, and checks both the replies and the frames the backend has kept for a user. Each test
// starts a call in the direct room that the constructor opens between the two, and later requests
// name that call by the id in the first reply. Members are built in declaration order: the backend
// listens before the clients sign in, and the clients exist before the API objects wrap them.
class CallsApiTest : public ::testing::Test {
protected:
    CallsApiTest() {
        room = backend.chatRooms().directRoom(caller.user.id, callee.user.id);
    }

    // Reading does not consume frames: the list covers the fixture's whole life, so the callee's
    // last check in the first test still begins with call.ringing.
    QStringList frameTypes(qint64 userId) {
        QStringList types;
        for (const QJsonObject& frame : backend.calls().framesTo(userId)) {
            types << frame.value("type"_L1).toString();
        }
        return types;
    }

    testbackend::TestBackend backend;
    quint16 port = backend.start();
    BackendClient caller = BackendClient::signIn(backend, u"caller@example.com"_s);
    BackendClient callee = BackendClient::signIn(backend, u"callee@example.com"_s);
    CallsApi callerApi{caller.api};
    CallsApi calleeApi{callee.api};
    qint64 room = 0;
};

TEST_F(CallsApiTest, ACallRingsIsAnsweredAndHungUp) {
    const DirectCallResponse started = runTask(callerApi.startCall(room, CallKind::video));
    EXPECT_EQ(started.call.state, CallState::ringing);
    EXPECT_EQ(started.call.kind, CallKind::video);
    EXPECT_EQ(started.call.callerId, caller.user.id);
    ASSERT_TRUE(started.ice.has_value());
    EXPECT_FALSE(started.ice->relayOnly);
    EXPECT_EQ(frameTypes(callee.user.id), QStringList{u"call.ringing"_s});

    const DirectCallResponse answered = runTask(calleeApi.answer(started.call.id));
    EXPECT_EQ(answered.call.state, CallState::active);
    EXPECT_TRUE(answered.call.answeredAt.has_value());
    // An exact match, so it also shows that the caller got no call.ringing for the call it placed.
    EXPECT_EQ(frameTypes(caller.user.id), QStringList{u"call.answered"_s});

    const DirectCall fetched = runTask(callerApi.fetchCall(started.call.id)).call;
    EXPECT_EQ(fetched.state, CallState::active);

    const DirectCall ended = runTask(callerApi.hangup(started.call.id));
    EXPECT_EQ(ended.state, CallState::ended);
    EXPECT_EQ(ended.endReason, CallEndReason::hangup);
    EXPECT_EQ(frameTypes(callee.user.id), (QStringList{u"call.ringing"_s, u"call.answered"_s, u"call.ended"_s}));
}

TEST_F(CallsApiTest, RefusalsCarryTheirCodes) {
    const DirectCallResponse started = runTask(callerApi.startCall(room, CallKind::voice));
    // Turns the outcome of a request into text that can be compared. A success gives "ok", so a
    // request that should have been refused shows up as a mismatch instead of passing unnoticed.
    auto codeOf = [](auto&& request) -> QString {
        try {
            runTask(std::move(request));
        } catch (const ApiError& error) {
            return error.code().value_or(u"none"_s);
        }
        return u"ok"_s;
    };
    // The first call is still ringing, which is enough to make the callee busy.
    EXPECT_EQ(codeOf(calleeApi.startCall(room, CallKind::voice)), u"BUSY"_s);
    EXPECT_EQ(codeOf(callerApi.answer(started.call.id)), u"CALL_STATE"_s) << "the caller cannot answer";
    EXPECT_EQ(codeOf(callerApi.fetchCall(u"call_unknown"_s)), u"CALL_NOT_FOUND"_s);
    // The caller still has the ringing call, yet the refusal is about membership and not BUSY.
    EXPECT_EQ(codeOf(callerApi.startCall(room + 1, CallKind::voice)), u"NOT_A_MEMBER"_s);

    const DirectCall declined = runTask(calleeApi.decline(started.call.id));
    EXPECT_EQ(declined.endReason, CallEndReason::declined);
    EXPECT_EQ(codeOf(calleeApi.answer(started.call.id)), u"CALL_STATE"_s);
}

TEST_F(CallsApiTest, AFaultRefusesTheAnswer) {
    const DirectCallResponse started = runTask(callerApi.startCall(room, CallKind::voice));
    // The call is ringing and the callee may answer it, so the refusal can come only from this
    // fault, whose path names this one call.
    backend.failNext(testbackend::Fault::failing(u"/v1/calls/"_s + started.call.id + u"/answer"_s, 409, u"CALL_STATE"_s));
    try {
        runTask(calleeApi.answer(started.call.id));
        // Reached when runTask does not throw; without it a successful answer would pass the test.
        FAIL() << "the answer went through";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), u"CALL_STATE"_s);
    }
}

TEST_F(CallsApiTest, SignalsAreRelayedToTheOtherPartyOnly) {
    const DirectCallResponse started = runTask(callerApi.startCall(room, CallKind::voice));
    const QJsonObject signal{{u"type"_s, u"call.signal"_s},
                             {u"callId"_s, started.call.id},
                             {u"signal"_s, u"offer"_s},
                             {u"payload"_s, QJsonObject{{u"type"_s, u"offer"_s}, {u"sdp"_s, u"v=0"_s}}}};
    EXPECT_FALSE(backend.calls().handleClientFrame(caller.user.id, signal).has_value());
    // The callee's list already holds the call.ringing frame, so the relayed signal is the last
    // one.
    const QJsonObject relayed = backend.calls().framesTo(callee.user.id).last();
    EXPECT_EQ(relayed.value("signal"_L1).toString(), u"offer"_s);
    EXPECT_EQ(relayed.value("payload"_L1).toObject().value("sdp"_L1).toString(), u"v=0"_s);

    // An id that belongs to neither party. The refusal comes back as an error frame naming the
    // call, where an accepted signal above returned nothing.
    const auto refused = backend.calls().handleClientFrame(caller.user.id + 100, signal);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->value("type"_L1).toString(), u"error"_s);
    EXPECT_EQ(refused->value("callId"_L1).toString(), started.call.id);
}

} // namespace
} // namespace ravolin::test
