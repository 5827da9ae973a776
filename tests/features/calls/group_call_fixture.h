#pragma once

#include "call_fakes.h"
#include "features/calls/group_call.h"
#include "features/calls/group_call_controller.h"
#include "features/calls/group_call_mesh.h"
#include "features/calls/group_call_session_store.h"
#include "features/calls/group_calls_api.h"
#include "features/calls/group_media.h"
#include "support/fake_time.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <memory>

namespace ravolin::test {

// A participant of a group call whose session is named after the user and the join
// order ("s2-3").
GroupCallParticipant participant(qint64 userId, qint64 joinSeq);
// A group call of room 7 started by user 1.
GroupCall groupCall(const QString& id, QList<GroupCallParticipant> participants, CallState state = CallState::active,
                    qint64 rev = 1, CallKind kind = CallKind::voice);
// The call's form on the wire.
QJsonObject groupCallJson(const GroupCall& call);
GroupCallMe joinedAs(const GroupCallParticipant& participant);
GroupCallMe memberState(GroupMemberState state);

// The group calls API as scripted by the test; every request is recorded ("join g1").
class FakeGroupCallsApi final : public GroupCallsApi {
public:
    std::function<SharedFuture<GroupCallResponse>(qint64 roomId, CallKind kind)> onCreate;
    std::function<SharedFuture<GroupCallResponse>(const QString& id)> onGet;
    std::function<SharedFuture<GroupCallResponse>(const QString& id)> onJoin;
    std::function<SharedFuture<GroupCallResponse>(const QString& id)> onDecline;
    std::function<SharedFuture<GroupCallResponse>(const QString& id, const QString& sessionId)> onLeave;
    std::function<SharedFuture<QList<GroupCallResponse>>()> onLive;
    QStringList requests;

    QCoro::Task<GroupCallResponse> create(qint64 roomId, CallKind kind) override;
    QCoro::Task<GroupCallResponse> get(QString callId) override;
    QCoro::Task<GroupCallResponse> join(QString callId) override;
    QCoro::Task<GroupCallResponse> decline(QString callId) override;
    QCoro::Task<GroupCallResponse> leave(QString callId, QString sessionId) override;
    QCoro::Task<QList<GroupCallResponse>> live() override;

    int count(const QString& request) const { return int(requests.count(request)); }
};

// A group call controller for user 1 in group room 7 on fake time, with a scripted API
// whose server knows one call (serverCall, and my part in it, serverMe), a fake socket
// and fake media. Members: 1 "Me", 2 "Saraa", 3 "Bat", 4 "Tsetseg".
class GroupCallControllerTest : public ::testing::Test {
protected:
    static constexpr qint64 kMe = 1;
    static constexpr qint64 kRoom = 7;

    GroupCallControllerTest();
    ~GroupCallControllerTest() override;

public:
    void run(QCoro::Task<> operation);
    void advance(std::chrono::milliseconds by) { time->advance(by); }
    void deliver(const QString& type, const GroupCall& call);
    void deliver(const QJsonObject& frame);

    // I start a call in room 7 and am its only participant.
    void start(CallKind kind = CallKind::voice);
    // The call "g9" of user 2 rings here.
    void ring(const QString& id = QStringLiteral("g9"), CallKind kind = CallKind::voice);
    // I join the call "g3" that others are in already, in the order given: I offer to each.
    void joinWith(QList<qint64> userIds, CallKind kind = CallKind::voice);
    // Others join the call I am in: the server's call gets them and an updated frame says so.
    void othersJoin(QList<qint64> userIds);
    // A signal from the session of user.
    QJsonObject signalFrom(qint64 userId, const QString& signal, const QJsonObject& payload = {}) const;
    // The connection of the link to user, once it has media.
    FakePeerConnection* connectionTo(qint64 userId) const;
    // The signals sent to user, by name.
    QStringList signalsTo(qint64 userId) const;
    GroupCallResponse response() const { return GroupCallResponse{serverCall, serverMe, ice}; }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::shared_ptr<FakeGroupCallsApi> api = std::make_shared<FakeGroupCallsApi>();
    std::shared_ptr<FakeFrameChannel> socket = std::make_shared<FakeFrameChannel>();
    std::shared_ptr<FakeSystemCallUi> systemUi = std::make_shared<FakeSystemCallUi>();
    std::shared_ptr<FakeWebRtcStack> stack = std::make_shared<FakeWebRtcStack>();
    std::shared_ptr<MemoryGroupCallSessionStore> store = std::make_shared<MemoryGroupCallSessionStore>();
    ChatRoom room;
    bool directBusy = false;
    GroupCall serverCall;
    std::optional<GroupCallMe> serverMe;
    std::optional<IceConfig> ice = testIce();
    qint64 nextJoinSeq = 1;
    int changes = 0;
    LogCapture log;
    std::shared_ptr<GroupCallController> controller;
};

} // namespace ravolin::test
