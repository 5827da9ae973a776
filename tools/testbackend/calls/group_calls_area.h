#pragma once

#include "calls/calls_area.h"
#include "core/async/clock.h"
#include "core/async/timer_factory.h"
#include "server/router.h"
#include "users/users_area.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace ravolin::testbackend {

class ChatRooms;

// The group call endpoints under /v1/group-calls and their frames on the chat socket.
// A call is made with its starter joined and rings the room's other members
// ("call.group.ring") for 60 s, then stops ringing ("call.group.ring_stop"); every join
// and leave sends "call.group.updated" with a higher "rev" to every member, and the
// last one to leave ends it ("call.group.ended"). A user has one session in a call: a
// join from another device takes the place of the first. "call.group.signal" frames
// go only from a joined session to a joined session of the call, with "from" the
// sending socket's user; a "fromSession" that is not the sender's is refused with an
// "error" frame that carries the call id.
//   POST /v1/group-calls {roomId, kind}, GET /v1/group-calls/live,
//   GET /v1/group-calls/:id, POST /v1/group-calls/:id/join, /decline and /leave {sessionId}.
//   POST /_control/group-calls/max {maxParticipants}
//   POST /_control/group-calls/signal-delay {delayMs}
//   POST /_control/group-calls/withhold-update {userId}
// and, for the browser peer of the tests, its page (GET /_test/group-call-peer) and its
// reports (POST /_control/group-calls/report {user, ...}).
class GroupCallsArea {
public:
    // Sends a frame to every socket of a user.
    using FrameSender = std::function<void(qint64 userId, const QJsonObject& frame)>;
    // Told of every call that ends: its record, the room's members then, who joined it and
    // who declined its ring.
    using EndListener = std::function<void(const QJsonObject& call, const QList<qint64>& memberIds,
                                           const QSet<qint64>& joinedIds, const QSet<qint64>& declinedIds)>;

    // How long a new call rings its members.
    static constexpr std::chrono::milliseconds kRingTime{60'000};

    GroupCallsArea(UsersArea& users, ChatRooms& rooms, Clock& clock, TimerFactory& timers);
    ~GroupCallsArea();

    void addRoutes(Router& router);
    void addControlRoutes(Router& router);

    void setFrameSender(FrameSender sender) { m_sendFrame = std::move(sender); }
    void setEndListener(EndListener listener) { m_onEnded = std::move(listener); }
    void setIce(CallIceSettings ice) { m_ice = std::move(ice); }
    void setMaxParticipants(int maximum) { m_maxParticipants = maximum; }
    // Relayed signals wait this long (a slow signalling path).
    void setSignalDelay(std::chrono::milliseconds delay) { m_signalDelay = delay; }
    // The next "call.group.updated" for the user is not sent: only a fetch of the call
    // tells that user of the change.
    void withholdNextUpdate(qint64 userId) { m_withheld.insert(userId); }

    // A "call.group.signal" frame a user's socket sent; answers an "error" frame for the
    // sender, or none.
    std::optional<QJsonObject> handleClientFrame(qint64 userId, const QJsonObject& frame);

    // Every frame sent so far to a user, oldest first.
    QList<QJsonObject> framesTo(qint64 userId) const { return m_sent.value(userId); }
    // The live call of a room, if any, as the API gives it.
    std::optional<QJsonObject> liveCallInRoom(qint64 roomId) const;
    // The last report of a browser peer, or an empty object.
    QJsonObject pageReport(qint64 userId) const { return m_reports.value(userId); }

private:
    struct Session;
    struct Call;

    BackendResponse create(const BackendRequest& request, const Caller& caller);
    BackendResponse live(const BackendRequest& request, const Caller& caller);
    BackendResponse fetch(const BackendRequest& request, const Caller& caller);
    BackendResponse join(const BackendRequest& request, const Caller& caller);
    BackendResponse decline(const BackendRequest& request, const Caller& caller);
    BackendResponse leave(const BackendRequest& request, const Caller& caller);

    Call& callOf(const BackendRequest& request, const Caller& caller);
    bool inAnotherCall(qint64 userId, const QString& exceptCallId) const;
    Session& addSession(Call& call, qint64 userId);
    void stopRinging(Call& call);
    void removeSession(Call& call, const QString& sessionId);
    void finish(Call& call, const QString& reason);
    QJsonObject responseFor(const Call& call, qint64 userId) const;
    void toMembers(const Call& call, const QJsonObject& frame, std::optional<qint64> except = std::nullopt);
    void sendUpdate(const Call& call);
    void send(qint64 userId, const QJsonObject& frame);

    UsersArea& m_users;
    ChatRooms& m_rooms;
    Clock& m_clock;
    TimerFactory& m_timers;
    FrameSender m_sendFrame;
    EndListener m_onEnded;
    CallIceSettings m_ice;
    int m_maxParticipants = 6;
    std::chrono::milliseconds m_signalDelay{0};
    QSet<qint64> m_withheld;
    QHash<QString, std::shared_ptr<Call>> m_calls;
    QHash<qint64, QList<QJsonObject>> m_sent;
    QHash<qint64, QJsonObject> m_reports;
    std::list<std::unique_ptr<Timer>> m_delayed;
};

// The page of the browser peer that takes part in group calls.
QByteArray groupCallPeerPage();

} // namespace ravolin::testbackend
