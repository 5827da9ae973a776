/*
 * Runs one-to-one calls from RINGING through ACTIVE to ENDED, or straight from RINGING to ENDED.
 * Requests find their call through callOf, change its state and push the new record to the parties
 * as frames; every ending passes through finish, which also tells the end listener. Ended calls
 * stay in the map, so they can still be fetched, but they no longer make anyone busy or relay
 * signals. The control routes adjust the ICE settings and signal delay and exchange reports with
 * the browser peer.
 */
#include "calls/calls_area.h"

#include "calls/call_ice.h"

#include "server/secrets.h"

#include <QFile>
#include <QJsonArray>

namespace ravolin::testbackend {

using namespace Qt::StringLiterals;

struct CallsArea::Call {
    QString id;
    qint64 roomId = 0;
    qint64 callerId = 0;
    qint64 calleeId = 0;
    QString kind;
    QString state = u"RINGING"_s;
    QString endReason;
    QDateTime createdAt;
    QDateTime answeredAt;
    QDateTime endedAt;

    // A ringing call is live too, so it already makes both parties busy and lets signals through
    // before the answer.
    bool live() const { return state != "ENDED"_L1; }
    bool hasParty(qint64 userId) const { return userId == callerId || userId == calleeId; }
    // Expects one of the two parties; any other id would get the caller back.
    qint64 otherThan(qint64 userId) const { return userId == callerId ? calleeId : callerId; }

    QJsonObject toJson() const {
        QJsonObject json{{u"id"_s, id},         {u"roomId"_s, roomId}, {u"callerId"_s, callerId},
                         {u"calleeId"_s, calleeId}, {u"kind"_s, kind},     {u"state"_s, state},
                         {u"createdAt"_s, createdAt.toString(Qt::ISODateWithMs)}};
        // Values not known yet are written as null so that the keys are present in every record;
        // CallEndings tells an answered call by "answeredAt" being a string.
        json.insert(u"endReason"_s, endReason.isEmpty() ? QJsonValue() : QJsonValue(endReason));
        json.insert(u"answeredAt"_s, answeredAt.isValid() ? QJsonValue(answeredAt.toString(Qt::ISODateWithMs)) : QJsonValue());
        json.insert(u"endedAt"_s, endedAt.isValid() ? QJsonValue(endedAt.toString(Qt::ISODateWithMs)) : QJsonValue());
        // Counts from the answer, not from the first ring: answered at 12:00:10 and ended at
        // 12:01:15 gives 65. A call nobody answered has length 0.
        json.insert(u"durationS"_s, answeredAt.isValid() && endedAt.isValid() ? answeredAt.secsTo(endedAt) : 0);
        return json;
    }
};

namespace {

[[noreturn]] void refuse(int status, const QString& code, const QString& message) {
    throw BackendFailure(status, code, message);
}

} // namespace

CallsArea::CallsArea(UsersArea& users, Clock& clock, TimerFactory& timers) : m_users(users), m_clock(clock), m_timers(timers) {}

CallsArea::~CallsArea() = default;

void CallsArea::addRoutes(Router& router) {
    const QString post = u"POST"_s;
    router.add(post, u"/v1/calls"_s, m_users.requireUser([this](const auto& r, const auto& c) { return start(r, c); }));
    router.add(u"GET"_s, u"/v1/calls/:id"_s, m_users.requireUser([this](const auto& r, const auto& c) { return fetch(r, c); }));
    router.add(post, u"/v1/calls/:id/answer"_s, m_users.requireUser([this](const auto& r, const auto& c) { return answer(r, c); }));
    router.add(post, u"/v1/calls/:id/decline"_s, m_users.requireUser([this](const auto& r, const auto& c) { return decline(r, c); }));
    router.add(post, u"/v1/calls/:id/hangup"_s, m_users.requireUser([this](const auto& r, const auto& c) { return hangup(r, c); }));
}

void CallsArea::addControlRoutes(Router& router) {
    router.add(u"POST"_s, u"/_control/calls/ice"_s, [this](const BackendRequest& request) {
        const QJsonObject body = request.jsonBody();
        CallIceSettings ice;
        for (const QJsonValue url : body.value("urls"_L1).toArray()) {
            ice.urls << url.toString();
        }
        ice.username = body.value("username"_L1).toString();
        ice.credential = body.value("credential"_L1).toString();
        // Each post replaces the settings as a whole, so a body without a policy clears it instead
        // of keeping the default "all".
        ice.policy = body.value("policy"_L1).isString() ? std::optional<QString>(body.value("policy"_L1).toString()) : std::nullopt;
        setIce(ice);
        return BackendResponse::noContent();
    });
    router.add(u"POST"_s, u"/_control/calls/signal-delay"_s, [this](const BackendRequest& request) {
        // A missing or non-numeric delay reads as 0, which turns the delay off.
        setSignalDelay(std::chrono::milliseconds(request.jsonBody().value("delayMs"_L1).toInteger()));
        return BackendResponse::noContent();
    });
    router.add(u"POST"_s, u"/_control/calls/report"_s, [this](const BackendRequest& request) {
        const QJsonObject report = request.jsonBody();
        const qint64 user = report.value("user"_L1).toInteger();
        m_reports.insert(user, report);
        // Removing the user also tells whether a restart was pending, so one request is answered
        // true once and false on the next report.
        return BackendResponse::json(QJsonObject{{u"restart"_s, m_restartsRequested.remove(user)}});
    });
    router.add(u"GET"_s, u"/_test/call-peer"_s, [](const BackendRequest&) {
        QFile page(u":/testbackend/call_peer_page.html"_s);
        page.open(QIODevice::ReadOnly);
        BackendResponse response;
        response.headers << std::pair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/html; charset=utf-8"));
        response.body = page.readAll();
        return response;
    });
}

// Scans in hash order, which does not matter because start refuses a call when either party has a
// live one, leaving at most one per user.
std::optional<QJsonObject> CallsArea::liveCallOf(qint64 userId) const {
    for (const auto& call : m_calls) {
        if (call->live() && call->hasParty(userId)) {
            return call->toJson();
        }
    }
    return std::nullopt;
}

BackendResponse CallsArea::start(const BackendRequest& request, const Caller& caller) {
    const QJsonObject body = request.jsonBody();
    if (!body.value("roomId"_L1).isDouble()) {
        refuse(400, u"INVALID_CALL"_s, u"roomId is required"_s);
    }
    const qint64 roomId = body.value("roomId"_L1).toInteger();
    // Without a room lookup set, every start is refused as NOT_A_MEMBER.
    const std::optional<qint64> callee = m_roomPeer ? m_roomPeer(roomId, caller.userId) : std::nullopt;
    if (!callee) {
        refuse(403, u"NOT_A_MEMBER"_s, u"Not a direct room of the caller"_s);
    }
    if (liveCallOf(*callee) || liveCallOf(caller.userId)) {
        refuse(409, u"BUSY"_s, u"In another call"_s);
    }
    auto call = std::make_shared<Call>();
    call->id = randomText(u"call_"_s, 12);
    call->roomId = roomId;
    call->callerId = caller.userId;
    call->calleeId = *callee;
    // Any kind other than "VIDEO", including none, becomes a voice call.
    call->kind = body.value("kind"_L1).toString() == "VIDEO"_L1 ? u"VIDEO"_s : u"VOICE"_s;
    call->createdAt = m_clock.now();
    // Stored before anyone is told, so the call can already be found by its id when the frame or
    // the listener leads to a lookup.
    m_calls.insert(call->id, call);
    // Only the callee gets this frame; the caller learns of the call from the response.
    send(call->calleeId, QJsonObject{{u"type"_s, u"call.ringing"_s}, {u"call"_s, call->toJson()}});
    if (m_onRinging) {
        m_onRinging(call->toJson());
    }
    return BackendResponse::json(withIce(*call), 201);
}

// Answers the same 404 for an unknown id and for a call the user has no part in. The reference
// stays valid after the local pointer goes, because the map shares ownership and its calls are not
// removed.
CallsArea::Call& CallsArea::callOf(const BackendRequest& request, const Caller& caller) {
    const auto call = m_calls.value(request.params.value(u"id"_s));
    if (!call || !call->hasParty(caller.userId)) {
        refuse(404, u"CALL_NOT_FOUND"_s, u"No such call"_s);
    }
    return *call;
}

BackendResponse CallsArea::fetch(const BackendRequest& request, const Caller& caller) {
    return BackendResponse::json(withIce(callOf(request, caller)));
}

BackendResponse CallsArea::answer(const BackendRequest& request, const Caller& caller) {
    Call& call = callOf(request, caller);
    // A second answer fails here as well, since the first one moved the call to ACTIVE.
    if (caller.userId != call.calleeId || call.state != "RINGING"_L1) {
        refuse(409, u"CALL_STATE"_s, u"The call cannot be answered"_s);
    }
    call.state = u"ACTIVE"_s;
    call.answeredAt = m_clock.now();
    toBoth(call, QJsonObject{{u"type"_s, u"call.answered"_s}, {u"call"_s, call.toJson()}});
    return BackendResponse::json(withIce(call));
}

BackendResponse CallsArea::decline(const BackendRequest& request, const Caller& caller) {
    Call& call = callOf(request, caller);
    // Anything but the callee declining a ringing call changes nothing and still returns the
    // current record, so repeating a decline does no harm.
    if (call.state == "RINGING"_L1 && caller.userId == call.calleeId) {
        finish(call, u"DECLINED"_s);
    }
    return BackendResponse::json(QJsonObject{{u"call"_s, call.toJson()}});
}

BackendResponse CallsArea::hangup(const BackendRequest& request, const Caller& caller) {
    Call& call = callOf(request, caller);
    if (call.state == "RINGING"_L1) {
        // While ringing, the reason depends on who hangs up: the caller cancels, the callee
        // declines. Hanging up an ended call matches neither branch and just returns the record.
        finish(call, caller.userId == call.callerId ? u"CANCELLED"_s : u"DECLINED"_s);
    } else if (call.state == "ACTIVE"_L1) {
        finish(call, u"HANGUP"_s);
    }
    return BackendResponse::json(QJsonObject{{u"call"_s, call.toJson()}});
}

// Does not check the state itself, so callers must make sure the call is still live; a second run
// would overwrite the reason and end time and report the end again. The fields are set before the
// record is built, so frames and listener see the finished call.
void CallsArea::finish(Call& call, const QString& reason) {
    call.state = u"ENDED"_s;
    call.endReason = reason;
    call.endedAt = m_clock.now();
    toBoth(call, QJsonObject{{u"type"_s, u"call.ended"_s}, {u"call"_s, call.toJson()}});
    if (m_onEnded) {
        m_onEnded(call.toJson());
    }
}

void CallsArea::missIfRinging(const QString& callId) {
    const auto call = m_calls.value(callId);
    // The ring timer is not stopped by an answer. If the callee answers after 20 seconds, the
    // timeout at 60 finds the call ACTIVE and leaves it alone.
    if (call && call->state == "RINGING"_L1) {
        finish(*call, u"MISSED"_s);
    }
}

QJsonObject CallsArea::withIce(const Call& call) const {
    return QJsonObject{{u"call"_s, call.toJson()}, {u"ice"_s, iceJsonOf(m_ice)}};
}

void CallsArea::toBoth(const Call& call, const QJsonObject& frame) {
    send(call.callerId, frame);
    send(call.calleeId, frame);
}

void CallsArea::send(qint64 userId, const QJsonObject& frame) {
    // Recorded even when no sender is set, so framesTo works without any socket.
    m_sent[userId] << frame;
    if (m_sendFrame) {
        m_sendFrame(userId, frame);
    }
}

std::optional<QJsonObject> CallsArea::handleClientFrame(qint64 userId, const QJsonObject& frame) {
    if (frame.value("type"_L1).toString() != "call.signal"_L1) {
        // No reply means either that the frame is of another type or that the signal was taken for
        // relaying; the caller cannot tell the two apart.
        return std::nullopt;
    }
    const QString callId = frame.value("callId"_L1).toString();
    const auto call = m_calls.value(callId);
    if (!call || !call->hasParty(userId) || !call->live()) {
        return QJsonObject{{u"type"_s, u"error"_s}, {u"code"_s, u"CALL_NOT_FOUND"_s}, {u"callId"_s, callId}};
    }
    // Builds a fresh frame from these keys, passing signal and payload on uninterpreted and
    // dropping anything else the sender added.
    const QJsonObject relayed{{u"type"_s, u"call.signal"_s},
                              {u"callId"_s, callId},
                              {u"signal"_s, frame.value("signal"_L1)},
                              {u"payload"_s, frame.value("payload"_L1)}};
    const qint64 to = call->otherThan(userId);
    if (m_signalDelay.count() <= 0) {
        send(to, relayed);
    } else {
        // Recipient and frame are captured by value because both locals are gone when the timer
        // fires. The call's state is not looked at again then, so a signal accepted just before
        // the end still goes out after it.
        m_delayed.push_back(m_timers.start(m_signalDelay, [this, to, relayed] { send(to, relayed); }));
    }
    return std::nullopt;
}

} // namespace ravolin::testbackend
