#pragma once

#include "core/async/timer_factory.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <chrono>
#include <memory>

namespace ravolin::testbackend {

class CallHistory;
class CallsArea;
class ChatSocketHub;
class GroupCallsArea;

// What the ring and the end of a call leave behind: a one-to-one call that rings for
// kRingTimeout ends missed; every call that ends, one-to-one or group, goes into the
// history and leaves a "call" system message in its room, from its caller or starter, for
// every member (the call's id, kind, end reason, length, group flag and people).
class CallEndings {
public:
    // How long a one-to-one call rings before it counts as missed.
    static constexpr std::chrono::seconds kRingTimeout{60};

    CallEndings(CallsArea& calls, GroupCallsArea& groupCalls, CallHistory& history, ChatSocketHub& chat,
                TimerFactory& timers);
    ~CallEndings();

    // A group call ended: its record, the room's members then, who joined it and who
    // declined its ring.
    void groupCallEnded(const QJsonObject& call, const QList<qint64>& memberIds, const QSet<qint64>& joinedIds,
                        const QSet<qint64>& declinedIds = {});

private:
    void ringing(const QJsonObject& call);
    void ended(const QJsonObject& call);
    void postCallMessage(const QJsonObject& call, qint64 actorId, const QList<qint64>& targets, bool group, qint64 people);

    CallsArea& m_calls;
    GroupCallsArea& m_groupCalls;
    CallHistory& m_history;
    ChatSocketHub& m_chat;
    TimerFactory& m_timers;
    // The ring timeout of each call that rings, by call id.
    QHash<QString, std::shared_ptr<Timer>> m_ringing;
};

} // namespace ravolin::testbackend
