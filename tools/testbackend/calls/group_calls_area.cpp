/*
 * Keeps group calls in memory and serves them over two paths: HTTP handlers that change a call,
 * and socket frames that are relayed between its sessions. A changing request finds its call,
 * passes its checks and alters sessions and member states; joins and leaves then raise the call's
 * rev and send a snapshot to the room's members, so a client can tell a newer snapshot from an
 * older one. The ring timer and the last leave move the state on in the same way. Ended calls stay
 * in the call table, so they can still be fetched, and each lookup for a live call has to skip
 * them.
 */
#include "calls/group_calls_area.h"

#include "calls/call_ice.h"
#include "chat/chat_rooms.h"
#include "server/secrets.h"

#include <QJsonArray>

namespace ravolin::testbackend {

using namespace Qt::StringLiterals;

// One device's place in a call. A rejoin makes a new Session with a new id rather than changing
// the old one, which is how peers notice that their link to the user is out of date.
struct GroupCallsArea::Session {
    QString id;
    qint64 userId = 0;
    // Grows with every join to the call and is not reused: a starter with 1 who rejoins after a
    // second user took 2 gets 3, and so becomes the side that offers.
    qint64 joinSeq = 0;
    QDateTime joinedAt;
};

// The whole state of one call. Entries of m_calls hold it by shared pointer and are not removed,
// so references and raw pointers to a Call outlast the request that got them; pointers to its
// sessions do not outlast a change of the list.
struct GroupCallsArea::Call {
    QString id;
    qint64 roomId = 0;
    qint64 startedBy = 0;
    QString kind;
    // Goes from "RINGING" to "ACTIVE" when the ring time is over, not when somebody answers, and
    // to "ENDED" from either. A call with several people in it can therefore still be "RINGING".
    QString state = u"RINGING"_s;
    QString endReason;
    QDateTime createdAt;
    QDateTime answeredAt;
    QDateTime endedAt;
    int maxParticipants = 6;
    QList<Session> sessions;
    qint64 nextJoinSeq = 1;
    // Must be raised before the snapshot of a change is built. Joins, leaves, the end of ringing
    // and the end of the call raise it; a decline does not.
    qint64 rev = 1;
    // Each member's part: "RINGING", "DECLINED", "MISSED", "JOINED" or "LEFT".
    QHash<qint64, QString> members;
    // Whether anyone but the starter ever joined.
    bool answered = false;
    std::unique_ptr<Timer> ringTimer;

    bool live() const { return state != "ENDED"_L1; }
    // The pointer leads into the sessions list: it is void once a session is added or removed.
    // Null means that the user holds no place in the call now, even if they once did.
    const Session* sessionOf(qint64 userId) const {
        for (const Session& session : sessions) {
            if (session.userId == userId) {
                return &session;
            }
        }
        return nullptr;
    }
    const Session* sessionById(const QString& sessionId) const {
        for (const Session& session : sessions) {
            if (session.id == sessionId) {
                return &session;
            }
        }
        return nullptr;
    }

    // The snapshot used for both responses and frames. Fields without a value yet are sent as null
    // rather than left out, so clients find the same keys in every state.
    QJsonObject toJson() const {
        QJsonArray participants;
        for (const Session& session : sessions) {
            participants.append(QJsonObject{{u"userId"_s, session.userId},
                                            {u"sessionId"_s, session.id},
                                            {u"joinSeq"_s, session.joinSeq},
                                            {u"joinedAt"_s, session.joinedAt.toString(Qt::ISODateWithMs)}});
        }
        // "people" is at least 1, so a call whose last session is gone still shows 1 here; finish
        // puts the real number into the record for the end listener.
        QJsonObject json{{u"id"_s, id},
                         {u"roomId"_s, roomId},
                         {u"startedBy"_s, startedBy},
                         {u"kind"_s, kind},
                         {u"state"_s, state},
                         {u"createdAt"_s, createdAt.toString(Qt::ISODateWithMs)},
                         {u"people"_s, qMax<qint64>(sessions.size(), 1)},
                         {u"maxParticipants"_s, maxParticipants},
                         {u"participants"_s, participants},
                         {u"rev"_s, rev}};
        json.insert(u"endReason"_s, endReason.isEmpty() ? QJsonValue() : QJsonValue(endReason));
        json.insert(u"answeredAt"_s, answeredAt.isValid() ? QJsonValue(answeredAt.toString(Qt::ISODateWithMs)) : QJsonValue());
        json.insert(u"endedAt"_s, endedAt.isValid() ? QJsonValue(endedAt.toString(Qt::ISODateWithMs)) : QJsonValue());
        // Time counts from the first answer, not from the start of ringing: answered at 12:00:10
        // and ended at 12:01:15 gives 65. A call nobody answered gives 0.
        json.insert(u"durationS"_s, answeredAt.isValid() && endedAt.isValid() ? answeredAt.secsTo(endedAt) : 0);
        return json;
    }
};

namespace {

// Leaves the handler by throwing, so code after a failed check does not run. The handlers make
// their checks before their first change, which keeps a refused request without effect.
[[noreturn]] void refuse(int status, const QString& code, const QString& message) {
    throw BackendFailure(status, code, message);
}

// Echoes the call id as the sender gave it, even when no such call exists, so that the sender can
// match the error to its signal.
QJsonObject errorFrame(const QString& code, const QString& callId) {
    return QJsonObject{{u"type"_s, u"error"_s}, {u"code"_s, code}, {u"callId"_s, callId}};
}

} // namespace

GroupCallsArea::GroupCallsArea(UsersArea& users, ChatRooms& rooms, Clock& clock, TimerFactory& timers)
    : m_users(users), m_rooms(rooms), m_clock(clock), m_timers(timers) {}

GroupCallsArea::~GroupCallsArea() = default;

void GroupCallsArea::addRoutes(Router& router) {
    const QString post = u"POST"_s;
    // Turns a member function into a route handler that runs behind requireUser, which supplies
    // the Caller. Handlers can thus rely on caller.userId and need not look at the user's token
    // themselves.
    const auto route = [this](auto handler) {
        return m_users.requireUser([this, handler](const BackendRequest& r, const Caller& c) { return (this->*handler)(r, c); });
    };
    router.add(post, u"/v1/group-calls"_s, route(&GroupCallsArea::create));
    router.add(u"GET"_s, u"/v1/group-calls/live"_s, route(&GroupCallsArea::live));
    router.add(u"GET"_s, u"/v1/group-calls/:id"_s, route(&GroupCallsArea::fetch));
    router.add(post, u"/v1/group-calls/:id/join"_s, route(&GroupCallsArea::join));
    router.add(post, u"/v1/group-calls/:id/decline"_s, route(&GroupCallsArea::decline));
    router.add(post, u"/v1/group-calls/:id/leave"_s, route(&GroupCallsArea::leave));
}

void GroupCallsArea::addControlRoutes(Router& router) {
    // Counts for calls created afterwards, as create copies the limit into the call. A body
    // without the number sets it back to 6.
    router.add(u"POST"_s, u"/_control/group-calls/max"_s, [this](const BackendRequest& request) {
        setMaxParticipants(int(request.jsonBody().value("maxParticipants"_L1).toInteger(6)));
        return BackendResponse::noContent();
    });
    // A body without delayMs reads as 0, which turns the delay off. Signals already waiting keep
    // the delay they were started with.
    router.add(u"POST"_s, u"/_control/group-calls/signal-delay"_s, [this](const BackendRequest& request) {
        setSignalDelay(std::chrono::milliseconds(request.jsonBody().value("delayMs"_L1).toInteger()));
        return BackendResponse::noContent();
    });
    // The marks are a set, so two requests for one user before the next update still hold back a
    // single update.
    router.add(u"POST"_s, u"/_control/group-calls/withhold-update"_s, [this](const BackendRequest& request) {
        withholdNextUpdate(request.jsonBody().value("userId"_L1).toInteger());
        return BackendResponse::noContent();
    });
    // Each report replaces the user's earlier one, so a test reads the latest state and must poll
    // to see a change.
    router.add(u"POST"_s, u"/_control/group-calls/report"_s, [this](const BackendRequest& request) {
        const QJsonObject report = request.jsonBody();
        m_reports.insert(report.value("user"_L1).toInteger(), report);
        return BackendResponse::noContent();
    });
    router.add(u"GET"_s, u"/_test/group-call-peer"_s, [](const BackendRequest&) {
        BackendResponse response;
        response.headers << std::pair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/html; charset=utf-8"));
        response.body = groupCallPeerPage();
        return response;
    });
}

// Create refuses a second live call in a room, so the first match is the one there is. Ended calls
// of the same room are passed over.
std::optional<QJsonObject> GroupCallsArea::liveCallInRoom(qint64 roomId) const {
    for (const auto& call : m_calls) {
        if (call->live() && call->roomId == roomId) {
            return call->toJson();
        }
    }
    return std::nullopt;
}

// Takes the call to leave out of the search, so that a user may join again the call they are in.
// Create passes an empty id, which matches no call because ids start with "gcall_", and so
// searches them all.
bool GroupCallsArea::inAnotherCall(qint64 userId, const QString& exceptCallId) const {
    for (const auto& call : m_calls) {
        if (call->live() && call->id != exceptCallId && call->sessionOf(userId)) {
            return true;
        }
    }
    return false;
}

// Joins the shared snapshot with the part that differs by user. A user without an entry, such as
// one who came into the room after the call was made, reads as "LEFT"; without a session the id
// and joinSeq are null.
QJsonObject GroupCallsArea::responseFor(const Call& call, qint64 userId) const {
    QJsonObject me{{u"state"_s, call.members.value(userId, u"LEFT"_s)}};
    if (const Session* session = call.sessionOf(userId)) {
        me.insert(u"sessionId"_s, session->id);
        me.insert(u"joinSeq"_s, session->joinSeq);
    } else {
        me.insert(u"sessionId"_s, QJsonValue());
        me.insert(u"joinSeq"_s, QJsonValue());
    }
    return QJsonObject{{u"groupCall"_s, call.toJson()}, {u"me"_s, me}, {u"ice"_s, iceJsonOf(m_ice)}};
}

// Callers check room, capacity and other calls first, and see to rev and the update afterwards.
// The reference returned is good until the list changes again.
GroupCallsArea::Session& GroupCallsArea::addSession(Call& call, qint64 userId) {
    // One session per user: a join from another device takes the first one's place.
    call.sessions.removeIf([userId](const Session& session) { return session.userId == userId; });
    call.sessions << Session{randomText(u"gs_"_s, 12), userId, call.nextJoinSeq++, m_clock.now()};
    call.members.insert(userId, u"JOINED"_s);
    // The starter's own joins do not answer the call. The first other user fixes answeredAt, and
    // later joins leave it alone, so the duration does not restart; the answered flag later
    // decides the end reason.
    if (userId != call.startedBy) {
        call.answered = true;
        if (!call.answeredAt.isValid()) {
            call.answeredAt = m_clock.now();
        }
    }
    return call.sessions.last();
}

BackendResponse GroupCallsArea::create(const BackendRequest& request, const Caller& caller) {
    const QJsonObject body = request.jsonBody();
    // Without the type check a missing or text roomId would read as 0 and be reported as a
    // membership problem instead of a bad request.
    if (!body.value("roomId"_L1).isDouble()) {
        refuse(400, u"INVALID_CALL"_s, u"roomId is required"_s);
    }
    const qint64 roomId = body.value("roomId"_L1).toInteger();
    // An unknown room, a room that is no group and a group without the caller get the same answer,
    // so the response does not tell them apart.
    if (!m_rooms.exists(roomId) || !m_rooms.isGroup(roomId) || !m_rooms.isMember(roomId, caller.userId)) {
        refuse(403, u"NOT_A_MEMBER"_s, u"Not a group of the caller"_s);
    }
    if (liveCallInRoom(roomId)) {
        refuse(409, u"GROUP_CALL_LIVE"_s, u"The group has a live call"_s);
    }
    if (inAnotherCall(caller.userId, QString())) {
        refuse(409, u"BUSY"_s, u"In another call"_s);
    }
    auto call = std::make_shared<Call>();
    call->id = randomText(u"gcall_"_s, 12);
    call->roomId = roomId;
    call->startedBy = caller.userId;
    // Any value but "VIDEO", and a missing one too, makes a voice call instead of an error.
    call->kind = body.value("kind"_L1).toString() == "VIDEO"_L1 ? u"VIDEO"_s : u"VOICE"_s;
    call->createdAt = m_clock.now();
    call->maxParticipants = m_maxParticipants;
    // Must come before addSession, which turns the starter's entry into "JOINED". The other way
    // round the starter would be back at "RINGING" and be marked as missed when the ring time is
    // over.
    for (const qint64 member : m_rooms.memberIds(roomId)) {
        call->members.insert(member, u"RINGING"_s);
    }
    addSession(*call, caller.userId);
    m_calls.insert(call->id, call);
    Call* ringing = call.get();
    // The callback holds a plain pointer to the call, which stays valid because m_calls, filled
    // just above, keeps it.
    call->ringTimer = m_timers.start(kRingTime, [this, ringing] { stopRinging(*ringing); });
    // The starter is left out, as the response below already brings them the call.
    toMembers(*call, QJsonObject{{u"type"_s, u"call.group.ring"_s}, {u"call"_s, call->toJson()}}, caller.userId);
    return BackendResponse::json(responseFor(*call, caller.userId), 201);
}

// Runs when the ring time is over. Members who have neither joined nor declined become "MISSED",
// but may still join while the call is live. The call itself goes on even if the starter is alone
// in it.
void GroupCallsArea::stopRinging(Call& call) {
    call.ringTimer.reset();
    if (!call.live() || call.state != "RINGING"_L1) {
        return;
    }
    call.state = u"ACTIVE"_s;
    for (auto member = call.members.begin(); member != call.members.end(); ++member) {
        if (member.value() == "RINGING"_L1) {
            member.value() = u"MISSED"_s;
        }
    }
    // Raised once for both frames, so the ring stop and the update that follows carry the same
    // rev.
    ++call.rev;
    toMembers(call, QJsonObject{{u"type"_s, u"call.group.ring_stop"_s}, {u"call"_s, call.toJson()}});
    sendUpdate(call);
}

// Gives 404 both for an unknown id and for a caller with no membership, so an outsider does not
// learn that the call exists. Passing here is not enough to join: join asks isMember as well.
GroupCallsArea::Call& GroupCallsArea::callOf(const BackendRequest& request, const Caller& caller) {
    const auto call = m_calls.value(request.params.value(u"id"_s));
    if (!call || !m_rooms.hasMembership(call->roomId, caller.userId)) {
        refuse(404, u"CALL_NOT_FOUND"_s, u"No such call"_s);
    }
    return *call;
}

// Each entry has the full form of a single fetch, with the caller's own state. The order is that
// of a hash, so clients must search by room and not by position.
BackendResponse GroupCallsArea::live(const BackendRequest&, const Caller& caller) {
    QJsonArray calls;
    for (const auto& call : m_calls) {
        if (call->live() && m_rooms.isMember(call->roomId, caller.userId)) {
            calls.append(responseFor(*call, caller.userId));
        }
    }
    return BackendResponse::json(QJsonObject{{u"groupCalls"_s, calls}});
}

BackendResponse GroupCallsArea::fetch(const BackendRequest& request, const Caller& caller) {
    return BackendResponse::json(responseFor(callOf(request, caller), caller.userId));
}

BackendResponse GroupCallsArea::join(const BackendRequest& request, const Caller& caller) {
    Call& call = callOf(request, caller);
    if (!m_rooms.isMember(call.roomId, caller.userId)) {
        refuse(403, u"NOT_A_MEMBER"_s, u"Not a member of the group"_s);
    }
    if (!call.live()) {
        refuse(409, u"CALL_STATE"_s, u"The call has ended"_s);
    }
    if (inAnotherCall(caller.userId, call.id)) {
        refuse(409, u"BUSY"_s, u"In another call"_s);
    }
    // The limit holds for newcomers. With 6 of 6 places taken a seventh user is refused, while one
    // of the six may join from another device, since addSession drops their old session and the
    // count stays 6.
    if (!call.sessionOf(caller.userId) && call.sessions.size() >= call.maxParticipants) {
        refuse(409, u"CALL_FULL"_s, u"The call is full"_s);
    }
    addSession(call, caller.userId);
    ++call.rev;
    sendUpdate(call);
    return BackendResponse::json(responseFor(call, caller.userId));
}

// Takes effect just while the caller's part is "RINGING"; later or repeated declines return the
// unchanged call. No frame is sent, so the others do not hear of it at once, and the caller may
// still join, which replaces "DECLINED".
BackendResponse GroupCallsArea::decline(const BackendRequest& request, const Caller& caller) {
    Call& call = callOf(request, caller);
    if (call.live() && call.members.value(caller.userId) == "RINGING"_L1) {
        call.members.insert(caller.userId, u"DECLINED"_s);
    }
    return BackendResponse::json(responseFor(call, caller.userId));
}

BackendResponse GroupCallsArea::leave(const BackendRequest& request, const Caller& caller) {
    Call& call = callOf(request, caller);
    const QString sessionId = request.jsonBody().value("sessionId"_L1).toString();
    const Session* session = call.sessionById(sessionId);
    // A device whose place was taken by another one still has its old session id. That id is no
    // longer found, so its late leave changes nothing and does not throw out the newer session;
    // the answer is a normal response.
    if (session && session->userId == caller.userId && call.live()) {
        removeSession(call, sessionId);
    }
    return BackendResponse::json(responseFor(call, caller.userId));
}

// The session must exist, as it is used without a null check; leave makes sure of that. The id
// must not be a reference into the session itself, because it is read while the list is being
// changed.
void GroupCallsArea::removeSession(Call& call, const QString& sessionId) {
    const Session* session = call.sessionById(sessionId);
    // Copied before the removal, which makes the session pointer invalid.
    const qint64 userId = session->userId;
    call.sessions.removeIf([&sessionId](const Session& entry) { return entry.id == sessionId; });
    call.members.insert(userId, u"LEFT"_s);
    if (call.sessions.isEmpty()) {
        // With nobody left, an answered call ends as "HANGUP". If the starter was alone
        // throughout, leaving after 20 s gives "CANCELLED" and after 90 s "MISSED", because the
        // state is then already "ACTIVE". The end frame takes the place of an update.
        finish(call, call.answered ? u"HANGUP"_s : (call.state == "RINGING"_L1 ? u"CANCELLED"_s : u"MISSED"_s));
        return;
    }
    ++call.rev;
    sendUpdate(call);
}

// Sets state, reason, time and rev before the frame is built, so that members receive the final
// snapshot. Leave checks that the call is live, which keeps an ended call from being finished
// again.
void GroupCallsArea::finish(Call& call, const QString& reason) {
    call.ringTimer.reset();
    call.state = u"ENDED"_s;
    call.endReason = reason;
    call.endedAt = m_clock.now();
    ++call.rev;
    toMembers(call, QJsonObject{{u"type"_s, u"call.group.ended"_s}, {u"call"_s, call.toJson()}});
    if (m_onEnded) {
        QSet<qint64> joinedIds;
        QSet<qint64> declinedIds;
        // "LEFT" is stored just for someone who had a session, so it counts as having joined.
        // Members still at "RINGING" or at "MISSED" are in neither set. If the starter and two
        // others took part, the record says 3 people, though the snapshot says 1.
        for (auto member = call.members.cbegin(); member != call.members.cend(); ++member) {
            if (member.value() == "JOINED"_L1 || member.value() == "LEFT"_L1) {
                joinedIds.insert(member.key());
            } else if (member.value() == "DECLINED"_L1) {
                declinedIds.insert(member.key());
            }
        }
        // Nobody holds a session of an ended call: its people are those who took part.
        QJsonObject record = call.toJson();
        record.insert(u"people"_s, qMax<qint64>(joinedIds.size(), 1));
        m_onEnded(record, m_rooms.memberIds(call.roomId), joinedIds, declinedIds);
    }
}

void GroupCallsArea::toMembers(const Call& call, const QJsonObject& frame, std::optional<qint64> except) {
    for (const qint64 member : m_rooms.memberIds(call.roomId)) {
        // An empty optional is unequal to every id, so without an exception the frame goes to all
        // members.
        if (member != except) {
            send(member, frame);
        }
    }
}

void GroupCallsArea::sendUpdate(const Call& call) {
    const QJsonObject frame{{u"type"_s, u"call.group.updated"_s}, {u"call"_s, call.toJson()}};
    for (const qint64 member : m_rooms.memberIds(call.roomId)) {
        // Removing the mark also tells whether it was there: the update is skipped once and the
        // next one goes out. Ring, ring stop and end frames do not pass through here and are not
        // held back.
        if (!m_withheld.remove(member)) {
            send(member, frame);
        }
    }
}

// Recorded before the sender is looked at, so framesTo shows the frames even when no sender has
// been set.
void GroupCallsArea::send(qint64 userId, const QJsonObject& frame) {
    m_sent[userId] << frame;
    if (m_sendFrame) {
        m_sendFrame(userId, frame);
    }
}

// Looks at the call first, then the sender's session, then the target's, and answers with the
// first failure. Signal and payload are passed on unread; type, sender and session ids are written
// here from what the backend knows.
std::optional<QJsonObject> GroupCallsArea::handleClientFrame(qint64 userId, const QJsonObject& frame) {
    const QString callId = frame.value("callId"_L1).toString();
    const auto call = m_calls.value(callId);
    if (!call || !call->live()) {
        return errorFrame(u"CALL_NOT_FOUND"_s, callId);
    }
    const Session* from = call->sessionById(frame.value("fromSession"_L1).toString());
    if (!from || from->userId != userId) {
        return errorFrame(u"NOT_YOUR_SESSION"_s, callId);
    }
    // Fails when the target has left or joined again since the sender last saw the call. The user
    // id must fit the session too, so a signal does not reach a session other than the one it
    // names.
    const Session* to = call->sessionById(frame.value("toSession"_L1).toString());
    if (!to || to->userId != frame.value("to"_L1).toInteger()) {
        return errorFrame(u"SESSION_GONE"_s, callId);
    }
    const QJsonObject relayed{{u"type"_s, u"call.group.signal"_s},         {u"callId"_s, callId},
                              {u"from"_s, userId},                         {u"fromSession"_s, from->id},
                              {u"to"_s, to->userId},                       {u"toSession"_s, to->id},
                              {u"signal"_s, frame.value("signal"_L1)},     {u"payload"_s, frame.value("payload"_L1)}};
    // Copied, as a delayed send may run after the target's session has left the list. Such a frame
    // still goes to the user, and the browser peer drops it if its toSession is not its own.
    const qint64 target = to->userId;
    if (m_signalDelay.count() <= 0) {
        send(target, relayed);
    } else {
        // The list owns the timer, which would otherwise be destroyed at the end of this
        // statement, before the delay is over.
        m_delayed.push_back(m_timers.start(m_signalDelay, [this, target, relayed] { send(target, relayed); }));
    }
    return std::nullopt;
}

} // namespace ravolin::testbackend
