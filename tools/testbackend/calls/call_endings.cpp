/*
 * Ties the two call areas to the history and the chat through listeners set in the constructor. A
 * one-to-one call that rings arms a timer here; if it runs out, the calls area ends the call,
 * which comes back through the same end listener as a hangup or decline. Each ending is first
 * added to the history and then posted to the call's room.
 */
#include "calls/call_endings.h"

#include "calls/call_history.h"
#include "calls/calls_area.h"
#include "calls/group_calls_area.h"
#include "chat/chat_socket_hub.h"

#include <QJsonArray>

namespace ravolin::testbackend {

using namespace Qt::StringLiterals;

CallEndings::CallEndings(CallsArea& calls, GroupCallsArea& groupCalls, CallHistory& history, ChatSocketHub& chat,
                         TimerFactory& timers)
    : m_calls(calls), m_groupCalls(groupCalls), m_history(history), m_chat(chat), m_timers(timers) {
    m_calls.setCallListeners([this](const QJsonObject& call) { ringing(call); }, [this](const QJsonObject& call) { ended(call); });
    m_groupCalls.setEndListener([this](const QJsonObject& call, const QList<qint64>& memberIds, const QSet<qint64>& joinedIds,
                                       const QSet<qint64>& declinedIds) {
        groupCallEnded(call, memberIds, joinedIds, declinedIds);
    });
}

CallEndings::~CallEndings() {
    // The listeners capture this object, so they are replaced by empty ones, which CallsArea tests
    // for before calling. Both areas must therefore outlive this object.
    m_calls.setCallListeners({}, {});
    m_groupCalls.setEndListener({});
}

void CallEndings::ringing(const QJsonObject& call) {
    const QString id = call.value("id"_L1).toString();
    m_ringing.insert(id, m_timers.start(kRingTimeout, [this, id] { m_calls.missIfRinging(id); }));
}

void CallEndings::ended(const QJsonObject& call) {
    // Runs for every end reason, so the timer's entry goes whether the call was answered or not.
    m_ringing.remove(call.value("id"_L1).toString());
    m_history.addDirectCall(call);
    // "answeredAt" is JSON null until someone answers, so a hangup after talking counts 2 people,
    // while a missed, declined or cancelled call counts 1.
    const bool talked = call.value("answeredAt"_L1).isString();
    postCallMessage(call, call.value("callerId"_L1).toInteger(), {call.value("calleeId"_L1).toInteger()}, false, talked ? 2 : 1);
}

void CallEndings::groupCallEnded(const QJsonObject& call, const QList<qint64>& memberIds, const QSet<qint64>& joinedIds,
                                 const QSet<qint64>& declinedIds) {
    m_history.addGroupCall(call, memberIds, joinedIds, declinedIds);
    // Group messages name no targets, and a record without a numeric "people" counts as 1.
    postCallMessage(call, call.value("startedBy"_L1).toInteger(), {}, true, call.value("people"_L1).toInteger(1));
}

void CallEndings::postCallMessage(const QJsonObject& call, qint64 actorId, const QList<qint64>& targets, bool group,
                                  qint64 people) {
    QJsonArray targetIds;
    for (const qint64 target : targets) {
        targetIds.append(target);
    }
    const QJsonObject summary{{u"id"_s, call.value("id"_L1)},
                              {u"kind"_s, call.value("kind"_L1)},
                              {u"endReason"_s, call.value("endReason"_L1)},
                              {u"durationS"_s, call.value("durationS"_L1).toInteger()},
                              {u"group"_s, group},
                              {u"people"_s, people}};
    m_chat.postSystemMessage(call.value("roomId"_L1).toInteger(), actorId,
                             QJsonObject{{u"type"_s, u"call"_s}, {u"actor"_s, actorId}, {u"targets"_s, targetIds}, {u"call"_s, summary}});
}

} // namespace ravolin::testbackend
