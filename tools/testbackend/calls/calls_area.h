#pragma once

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
#include <memory>
#include <optional>

namespace ravolin::testbackend {

// The ICE servers the backend hands out with a call.
struct CallIceSettings {
    QStringList urls;
    QString username = QStringLiteral("ravolin");
    QString credential = QStringLiteral("test-credential");
    // "all", or none: relayed candidates only.
    std::optional<QString> policy = QStringLiteral("all");
};

// The one-to-one call endpoints under /v1/calls and the call frames of the socket:
// "call.ringing", "call.answered" and "call.ended" to both parties' sockets, and each
// "call.signal" a party sends relayed to the other.
//   POST /v1/calls {roomId, kind}, GET /v1/calls/:id, POST /v1/calls/:id/answer,
//   /decline and /hangup.
//   POST /_control/calls/ice {urls, username, credential, policy?}
//   POST /_control/calls/signal-delay {delayMs}
// and, for the browser peer of the tests, its page (GET /_test/call-peer) and its
// reports (POST /_control/calls/report {user, ...}, answered {restart} while a test
// asks the page to restart ICE).
class CallsArea {
public:
    // The other user of a direct room, when the caller is one of its two.
    using RoomPeer = std::function<std::optional<qint64>(qint64 roomId, qint64 callerId)>;
    // Sends a frame to every socket of a user.
    using FrameSender = std::function<void(qint64 userId, const QJsonObject& frame)>;

    CallsArea(UsersArea& users, Clock& clock, TimerFactory& timers);
    ~CallsArea();

    void addRoutes(Router& router);
    void addControlRoutes(Router& router);

    // Told of a call's record when it starts ringing, and when it ends.
    using CallListener = std::function<void(const QJsonObject& call)>;

    void setRoomPeer(RoomPeer roomPeer) { m_roomPeer = std::move(roomPeer); }
    void setCallListeners(CallListener ringing, CallListener ended) {
        m_onRinging = std::move(ringing);
        m_onEnded = std::move(ended);
    }
    // Ends a call that still rings as missed: nobody answered it in time.
    void missIfRinging(const QString& callId);
    void setFrameSender(FrameSender sender) { m_sendFrame = std::move(sender); }
    void setIce(CallIceSettings ice) { m_ice = std::move(ice); }
    // Relayed signals wait this long (a slow signalling path).
    void setSignalDelay(std::chrono::milliseconds delay) { m_signalDelay = delay; }

    // A frame a user's socket sent; answers an "error" frame for the sender, or none.
    std::optional<QJsonObject> handleClientFrame(qint64 userId, const QJsonObject& frame);

    // Every frame sent so far to a user, oldest first.
    QList<QJsonObject> framesTo(qint64 userId) const { return m_sent.value(userId); }
    // The last report of a browser peer, or an empty object.
    QJsonObject pageReport(qint64 userId) const { return m_reports.value(userId); }
    // Asks a browser peer placing a call to restart ICE on its connection; its next
    // report takes the request.
    void requestPageRestart(qint64 userId) { m_restartsRequested.insert(userId); }
    // A user's live call, if any.
    std::optional<QJsonObject> liveCallOf(qint64 userId) const;

private:
    struct Call;

    BackendResponse start(const BackendRequest& request, const Caller& caller);
    BackendResponse fetch(const BackendRequest& request, const Caller& caller);
    BackendResponse answer(const BackendRequest& request, const Caller& caller);
    BackendResponse decline(const BackendRequest& request, const Caller& caller);
    BackendResponse hangup(const BackendRequest& request, const Caller& caller);
    Call& callOf(const BackendRequest& request, const Caller& caller);
    void finish(Call& call, const QString& reason);
    QJsonObject withIce(const Call& call) const;
    void toBoth(const Call& call, const QJsonObject& frame);
    void send(qint64 userId, const QJsonObject& frame);

    UsersArea& m_users;
    Clock& m_clock;
    TimerFactory& m_timers;
    RoomPeer m_roomPeer;
    CallListener m_onRinging;
    CallListener m_onEnded;
    FrameSender m_sendFrame;
    CallIceSettings m_ice;
    std::chrono::milliseconds m_signalDelay{0};
    QHash<QString, std::shared_ptr<Call>> m_calls;
    QHash<qint64, QList<QJsonObject>> m_sent;
    QHash<qint64, QJsonObject> m_reports;
    QSet<qint64> m_restartsRequested;
    std::list<std::unique_ptr<Timer>> m_delayed;
};

} // namespace ravolin::testbackend
