/*
 * Builds group call values and wire frames, and runs a real controller against a scripted server.
 * The fake API notes a request and hands it to a handler; the fixture's default handlers edit
 * serverCall and serverMe and answer with response(). The helpers that start, ring or join change
 * that server state first, then run an operation or deliver a frame, and settle fake time so a
 * test can check the result right after the call. nextJoinSeq is shared by handlers and helpers,
 * so join order stays increasing whoever joins.
 */
#include "group_call_fixture.h"

#include "core/async/detach.h"
#include "features/calls/call_signal_channel.h"

#include <QJsonArray>

namespace ravolin::test {

using namespace Qt::StringLiterals;

GroupCallParticipant participant(qint64 userId, qint64 joinSeq) {
    // The session id depends on nothing but the two arguments, so a test can rebuild it later
    // instead of storing it.
    return GroupCallParticipant{userId, u"s%1-%2"_s.arg(userId).arg(joinSeq), joinSeq};
}

GroupCall groupCall(const QString& id, QList<GroupCallParticipant> participants, CallState state, qint64 rev, CallKind kind) {
    GroupCall call;
    call.id = id;
    call.roomId = 7;
    call.startedBy = 1;
    call.kind = kind;
    call.state = state;
    call.participants = std::move(participants);
    call.rev = rev;
    return call;
}

QJsonObject groupCallJson(const GroupCall& call) {
    QJsonArray participants;
    for (const GroupCallParticipant& participant : call.participants) {
        participants.append(QJsonObject{
            {u"userId"_s, participant.userId}, {u"sessionId"_s, participant.sessionId}, {u"joinSeq"_s, participant.joinSeq}});
    }
    // Indexed by the numeric value of CallState, so the names must keep the order of the
    // enumerators; a state without a name here would be out of range for at().
    static const QStringList states{u"RINGING"_s, u"ACTIVE"_s, u"ENDED"_s};
    QJsonObject json{{u"id"_s, call.id},
                     {u"roomId"_s, call.roomId},
                     {u"startedBy"_s, call.startedBy},
                     {u"kind"_s, wireName(call.kind)},
                     {u"state"_s, states.at(int(call.state))},
                     {u"maxParticipants"_s, call.maxParticipants},
                     {u"participants"_s, participants},
                     {u"rev"_s, call.rev}};
    if (call.endReason) {
        // Keeps what follows the first dot, in capitals: a text like "reason.missed" would become
        // "MISSED". A call without an end reason gets no such key at all, rather than a null.
        json.insert(u"endReason"_s, toString(*call.endReason).section(u'.', 1).toUpper());
    }
    return json;
}

GroupCallMe joinedAs(const GroupCallParticipant& participant) {
    return GroupCallMe{GroupMemberState::joined, participant.sessionId, participant.joinSeq};
}

GroupCallMe memberState(GroupMemberState state) {
    // Without a session or join number, signalFrom() has no session of mine to address and leaves
    // toSession empty.
    return GroupCallMe{state, std::nullopt, std::nullopt};
}

QCoro::Task<GroupCallResponse> FakeGroupCallsApi::create(qint64 roomId, CallKind kind) {
    // Recorded before the handler is awaited, so a request is counted even when its answer fails
    // or is still pending.
    requests << u"create %1 %2"_s.arg(roomId).arg(wireName(kind));
    co_return co_await onCreate(roomId, kind);
}

QCoro::Task<GroupCallResponse> FakeGroupCallsApi::get(QString callId) {
    requests << u"get "_s + callId;
    co_return co_await onGet(callId);
}

QCoro::Task<GroupCallResponse> FakeGroupCallsApi::join(QString callId) {
    requests << u"join "_s + callId;
    co_return co_await onJoin(callId);
}

QCoro::Task<GroupCallResponse> FakeGroupCallsApi::decline(QString callId) {
    requests << u"decline "_s + callId;
    co_return co_await onDecline(callId);
}

QCoro::Task<GroupCallResponse> FakeGroupCallsApi::leave(QString callId, QString sessionId) {
    // Both texts go into one arg() call, which fills the places in a single pass; a percent sign
    // inside the call id can't be taken for a place.
    requests << u"leave %1 %2"_s.arg(callId, sessionId);
    co_return co_await onLeave(callId, sessionId);
}

QCoro::Task<QList<GroupCallResponse>> FakeGroupCallsApi::live() {
    requests << u"live"_s;
    co_return co_await onLive();
}

GroupCallControllerTest::GroupCallControllerTest() {
    room.id = kRoom;
    room.kind = ChatKind::group;
    room.name = u"Hikers"_s;
    room.myRole = MemberRole::member;
    const QStringList names{u"Me"_s, u"Saraa"_s, u"Bat"_s, u"Tsetseg"_s};
    for (qsizetype index = 0; index < names.size(); ++index) {
        RoomMember member;
        // Ids start at 1, so "Me" gets kMe and the other members get 2 to 4.
        member.id = index + 1;
        member.displayName = names.at(index);
        room.members << member;
    }
    api->onCreate = [this](qint64, CallKind kind) {
        const GroupCallParticipant mine = participant(kMe, nextJoinSeq++);
        serverCall = groupCall(u"g1"_s, {mine}, CallState::ringing, 1, kind);
        serverMe = joinedAs(mine);
        return completedWith(response());
    };
    api->onJoin = [this](const QString& id) {
        const GroupCallParticipant mine = participant(kMe, nextJoinSeq++);
        serverCall.id = id;
        serverCall.participants << mine;
        ++serverCall.rev;
        serverMe = joinedAs(mine);
        return completedWith(response());
    };
    // These three answer with the server's state as it stands. Declining or leaving removes nobody
    // from serverCall; a test that needs that edits it or sets its own handler.
    api->onGet = [this](const QString&) { return completedWith(response()); };
    api->onDecline = [this](const QString&) { return completedWith(response()); };
    api->onLeave = [this](const QString&, const QString&) { return completedWith(response()); };
    api->onLive = [] { return completedWith(QList<GroupCallResponse>()); };
    GroupCallController::Collaborators collaborators;
    collaborators.myUserId = kMe;
    collaborators.api = api;
    collaborators.channel = std::make_shared<CallSignalChannel>(socket);
    collaborators.mediaOpener = std::make_shared<LocalMediaOpener>(stack, time);
    // The room is copied at each lookup, so a test may change room after construction and the next
    // lookup sees it.
    collaborators.roomLookup = [this](qint64 roomId) -> std::optional<ChatRoom> {
        return roomId == room.id ? std::optional<ChatRoom>(room) : std::nullopt;
    };
    collaborators.systemUi = systemUi;
    collaborators.directCallBusy = [this] { return directBusy; };
    collaborators.sessionStore = store;
    collaborators.timers = time;
    collaborators.clock = time;
    controller = std::make_shared<GroupCallController>(collaborators);
    // Connected after construction, so changes counts from zero for what the test itself causes.
    QObject::connect(controller.get(), &GroupCallController::changed, [this] { ++changes; });
}

GroupCallControllerTest::~GroupCallControllerTest() {
    // The callbacks capture this. Letting go of the controller and settling here lets leftover
    // work finish while the fakes and fields still exist; they are destroyed after this body.
    controller.reset();
    time->settle();
}

void GroupCallControllerTest::run(QCoro::Task<> operation) {
    // Nothing waits for the operation, so a test reads its outcome from the controller and the
    // fakes.
    detach(std::move(operation), u"test: group call operation"_s);
    time->settle();
}

void GroupCallControllerTest::deliver(const QString& type, const GroupCall& call) {
    deliver(QJsonObject{{u"type"_s, type}, {u"call"_s, groupCallJson(call)}});
}

void GroupCallControllerTest::deliver(const QJsonObject& frame) {
    socket->deliver(frame);
    time->settle();
}

void GroupCallControllerTest::start(CallKind kind) {
    run(controller->startGroupCall(kRoom, kind));
}

void GroupCallControllerTest::ring(const QString& id, CallKind kind) {
    serverCall = groupCall(id, {participant(2, 1)}, CallState::ringing, 1, kind);
    // groupCall() names user 1 as the starter, so this must be corrected before the frame is built
    // from serverCall.
    serverCall.startedBy = 2;
    serverMe = memberState(GroupMemberState::ringing);
    nextJoinSeq = 2;
    deliver(u"call.group.ring"_s, serverCall);
}

void GroupCallControllerTest::joinWith(QList<qint64> userIds, CallKind kind) {
    serverCall = groupCall(u"g3"_s, {}, CallState::active, 1, kind);
    // Numbering starts over for this call: joinWith({2, 3}) lists "s2-1" and "s3-2", and onJoin
    // then gives me 3. Having the highest number is what makes me the offering side towards the
    // others.
    nextJoinSeq = 1;
    for (const qint64 userId : userIds) {
        serverCall.participants << participant(userId, nextJoinSeq++);
    }
    run(controller->joinGroupCall(u"g3"_s, kind));
}

void GroupCallControllerTest::othersJoin(QList<qint64> userIds) {
    for (const qint64 userId : userIds) {
        serverCall.participants << participant(userId, nextJoinSeq++);
    }
    // Raised once per call, however many users join, and before the frame is built, so the update
    // carries a higher rev than the state before it.
    ++serverCall.rev;
    deliver(u"call.group.updated"_s, serverCall);
}

QJsonObject GroupCallControllerTest::signalFrom(qint64 userId, const QString& signal, const QJsonObject& payload) const {
    // The last matching entry wins, so a user listed twice signals from the session added later. A
    // user who isn't listed gets an empty session, which a test can use for a stranger's signal.
    QString session;
    for (const GroupCallParticipant& entry : serverCall.participants) {
        if (entry.userId == userId) {
            session = entry.sessionId;
        }
    }
    return QJsonObject{{u"type"_s, u"call.group.signal"_s},
                       {u"callId"_s, serverCall.id},
                       {u"from"_s, userId},
                       {u"fromSession"_s, session},
                       {u"to"_s, kMe},
                       {u"toSession"_s, serverMe && serverMe->sessionId ? *serverMe->sessionId : QString()},
                       {u"signal"_s, signal},
                       {u"payload"_s, payload}};
}

FakePeerConnection* GroupCallControllerTest::connectionTo(qint64 userId) const {
    const auto link = controller->links().value(userId);
    // Null both for an unknown user and for a link that has no media yet. The cast holds because
    // the media comes from the fake stack given to the opener.
    return link && link->media ? static_cast<FakePeerConnection*>(link->media->peerConnection()) : nullptr;
}

QStringList GroupCallControllerTest::signalsTo(qint64 userId) const {
    QStringList names;
    for (const QJsonObject& frame : socket->sent) {
        // The type is checked too, since the socket also records frames other than group call
        // signals.
        if (frame.value("type"_L1).toString() == "call.group.signal"_L1 && frame.value("to"_L1).toInteger() == userId) {
            names << frame.value("signal"_L1).toString();
        }
    }
    return names;
}

} // namespace ravolin::test
