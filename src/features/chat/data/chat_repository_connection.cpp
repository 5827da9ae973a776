/*
 * Keeps the chat socket connected for as long as m_wanted is set. One coroutine loop does the
 * work: a round gets a token, opens a socket and hands it to runSession(), which sends "auth",
 * waits for "ready" and then passes frames on until the socket closes. The close code decides
 * whether the loop stops, tries again at once with a new token, or backs off first. pause() and
 * setKeepAlive() steer the loop through the flags, the wake signal and the session socket, and
 * m_loopRunning keeps a second loop from starting beside it.
 */
#include "core/async/detach.h"
#include "core/async/until.h"
#include "core/net/api_error.h"
#include "core/util/log.h"
#include "features/chat/data/chat_repository.h"

namespace ravolin {

namespace {

// Close codes of the chat socket.
constexpr int kTokenRefused = 4401;
constexpr int kAccountRefused = 4403;
constexpr int kTooManyConnections = 4429;

// The connections of one session, ended with it on every way out.
class SessionConnections {
public:
    ~SessionConnections() {
        for (const QMetaObject::Connection& connection : m_connections) {
            QObject::disconnect(connection);
        }
    }
    void add(QMetaObject::Connection connection) { m_connections << connection; }

private:
    QList<QMetaObject::Connection> m_connections;
};

// An "error" frame belongs to a call only when it carries a string callId; without one it goes to
// the work queue like other chat frames.
bool isCallFrame(const QJsonObject& frame) {
    const QJsonValue type = frame.value(QStringLiteral("type"));
    if (!type.isString()) {
        return false;
    }
    return type.toString().startsWith(QStringLiteral("call.")) ||
           (type.toString() == QStringLiteral("error") && frame.value(QStringLiteral("callId")).isString());
}

} // namespace

void ChatRepository::setConnectionState(ChatConnectionState state) {
    if (m_connectionState == state) {
        return;
    }
    m_connectionState = state;
    if (!m_disposed) {
        notifyListeners();
        emit connectionChanged();
    }
}

void ChatRepository::resume() {
    if (m_disposed) {
        return;
    }
    m_paused = false;
    m_wanted = true;
    detach(refreshRooms(), QStringLiteral("chat rooms not refreshed"));
    if (!m_loopRunning) {
        startLoop();
    } else if (m_syncedSocket) {
        // A connection that is already synced gets no new "ready", so the sync is queued here. A
        // loop that has not synced yet needs none: its own sync follows "ready".
        detach(enqueue<void>([this] { return resync(); }), QStringLiteral("chat rooms not refreshed"));
    }
}

void ChatRepository::pause() {
    // Noted even when a call holds the socket, so that setKeepAlive(false) can finish the pause
    // later.
    m_paused = true;
    if (m_keepAlive && !m_disposed) {
        return;
    }
    // Cleared before wake(), so that a loop woken from its back-off finds it unset and ends.
    m_wanted = false;
    cancelUploads(QStringLiteral("paused"));
    wake();
    if (const std::shared_ptr<ChatSocket> socket = std::exchange(m_sessionSocket, nullptr)) {
        detach(socket->close(), QStringLiteral("chat socket not closed"));
    }
}

void ChatRepository::setKeepAlive(bool hold) {
    m_keepAlive = hold;
    if (m_disposed) {
        return;
    }
    if (!hold && m_paused && m_wanted) {
        // The call is over while the app is still paused: the pause that the hold had put off
        // happens now.
        pause();
    } else if (hold && m_paused && !m_wanted) {
        m_wanted = true;
        // After a pause the loop may still be finishing its last round; it is woken then, since a
        // second loop would open a second socket.
        if (m_loopRunning) {
            wake();
        } else {
            startLoop();
        }
    }
}

void ChatRepository::wake() {
    m_wakeSignal.complete();
}

bool ChatRepository::sendIfOnline(const QJsonObject& frame) {
    // Both checks count: the socket is set before "ready", while the state is still connecting,
    // and pause() takes it away while the state is still online. A refused frame is not kept for
    // later.
    if (!m_sessionSocket || m_connectionState != ChatConnectionState::online) {
        return false;
    }
    m_sessionSocket->sendJson(frame);
    return true;
}

void ChatRepository::startLoop() {
    m_loopRunning = true;
    detach(runConnectionLoop(), QStringLiteral("chat connection loop failed"));
}

void ChatRepository::endRound() {
    m_sessionSocket.reset();
    resetSendState();
    setConnectionState(ChatConnectionState::offline);
}

QCoro::Task<> ChatRepository::backOff(std::chrono::milliseconds delay) {
    // A wake() from before this wait has completed the old signal; without a new one it would cut
    // this wait short too.
    if (m_wakeSignal.isCompleted()) {
        m_wakeSignal = Completer<void>();
    }
    CancelToken woken;
    m_wakeSignal.future().onComplete([woken] { woken.cancel(QStringLiteral("woken")); });
    try {
        co_await guarded(m_timers->delay(delay, woken));
    } catch (const LifetimeEnded&) {
        // The end of the repository must also end the loop, while a cancelled delay only means
        // that the wait was cut short.
        throw;
    } catch (const Cancelled&) {
    }
}

QCoro::Task<> ChatRepository::runConnectionLoop() {
    m_reconnectAttempts = 0;
    std::optional<QString> refusedToken;
    while (m_wanted && !m_disposed) {
        setConnectionState(ChatConnectionState::connecting);
        std::optional<QString> token;
        std::optional<int> closeCode;
        try {
            token = co_await guarded(m_accessToken(refusedToken));
            const std::shared_ptr<ChatSocket> socket = co_await guarded(m_connect(m_socketUrl));
            // A pause() during the connect found no session socket to close, so the new one is
            // closed here.
            if (!m_wanted || m_disposed) {
                co_await guarded(socket->close());
                endRound();
                break;
            }
            m_sessionSocket = socket;
            closeCode = co_await guarded(runSession(socket, *token));
        } catch (const LifetimeEnded&) {
            throw;
        } catch (const ApiError& error) {
            if (error.code() == QStringLiteral("INVALID_REFRESH_TOKEN")) {
                // The API client has ended the session already.
                endRound();
                break;
            }
        } catch (...) {
            logFailure(QStringLiteral("chat socket failed"), std::current_exception());
        }
        // A token that was never got keeps the refused one for the next round.
        if (token) {
            refusedToken.reset();
        }
        endRound();
        if (!m_wanted || m_disposed) {
            break;
        }
        // The loop ends without a retry; a later resume() starts a new one.
        if (closeCode == kTooManyConnections) {
            m_wanted = false;
            break;
        }
        if (closeCode == kTokenRefused || closeCode == kAccountRefused) {
            refusedToken = token;
            // The first refusal is answered at once with a refreshed token. If that is refused
            // too, the count goes from 1 to 2 and the default wait is 2 s, so refusals cannot spin
            // the loop.
            if (m_reconnectAttempts == 0) {
                m_reconnectAttempts = 1;
                continue;
            }
        }
        ++m_reconnectAttempts;
        co_await backOff(m_tuning.reconnectDelay(m_reconnectAttempts));
    }
    m_loopRunning = false;
    setConnectionState(ChatConnectionState::offline);
}

// Answers the close code, or none when "ready" did not come in time; the loop then backs off as
// after a network failure.
QCoro::Task<std::optional<int>> ChatRepository::runSession(std::shared_ptr<ChatSocket> socket, QString token) {
    Completer<bool> readyOrClosed;
    // Set by the frame handler itself, so that a frame arriving right behind "ready", before this
    // coroutine resumes, is already routed.
    auto readySeen = std::make_shared<bool>(false);
    SessionConnections connections;
    // Weak, so that the socket's own connection does not keep the socket alive.
    const std::weak_ptr<ChatSocket> session = socket;
    connections.add(connect(socket.get(), &ChatSocket::frameReceived, this,
                            [this, readySeen, readyOrClosed, session](const QJsonObject& frame) {
                                if (*readySeen) {
                                    routeFrame(frame, session.lock());
                                } else if (frame.value(QStringLiteral("type")) == QStringLiteral("ready")) {
                                    *readySeen = true;
                                    readyOrClosed.complete(true);
                                }
                                // Any other frame before "ready" is dropped for good.
                            }));
    connections.add(connect(socket.get(), &ChatSocket::frameDropped, this,
                            [this](DroppedFrameLog::Kind kind) { m_droppedFrames.note(kind); }));
    socket->whenClosed().onComplete([readyOrClosed] { readyOrClosed.complete(false); });
    // Sent only after the handlers are connected, so that the answer cannot be missed.
    socket->sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("auth")}, {QStringLiteral("token"), token}});

    bool ready = false;
    bool timedOut = false;
    try {
        ready = co_await guarded(withTimeout(readyOrClosed.future(), m_tuning.readyTimeout, *m_timers));
    } catch (const TimedOut&) {
        // Only noted here, because C++ allows no co_await inside a catch block.
        timedOut = true;
    }
    if (timedOut) {
        co_await guarded(socket->close());
        co_return std::nullopt;
    }
    if (!ready) {
        co_return socket->closeCode();
    }
    setConnectionState(ChatConnectionState::online);
    // The sync runs beside the session, which goes on to wait for the close. The lambda captures
    // nothing: it is destroyed right after the call, while its parameters live on in the
    // coroutine.
    [](ChatRepository* self, std::shared_ptr<ChatSocket> synced) -> QCoro::Task<> {
        try {
            co_await self->guarded(self->enqueue<void>([self, synced] { return self->onConnected(synced); }));
            // A socket that closed during its sync does not reset the count, so the back-off keeps
            // growing.
            if (!synced->isClosed()) {
                // A good session: the next failure waits the shortest time again.
                self->m_reconnectAttempts = 0;
            }
        } catch (const LifetimeEnded&) {
        } catch (...) {
            logFailure(QStringLiteral("chat sync failed"), std::current_exception());
            // Closing the socket ends the session, and the loop repeats connection and sync after
            // a back-off instead of staying online with a store that is not synced.
            detach(synced->close(), QStringLiteral("chat socket not closed"));
        }
    }(this, socket);
    co_await guarded(socket->whenClosed().wait());
    co_return socket->closeCode();
}

void ChatRepository::routeFrame(const QJsonObject& frame, std::shared_ptr<ChatSocket> socket) {
    if (m_disposed) {
        return;
    }
    // Call frames skip the work queue, so they do not wait for store steps; the others are handled
    // there in the order they came.
    if (isCallFrame(frame)) {
        emitCallFrame(frame);
        return;
    }
    detach(enqueue<void>([this, frame, socket] { return handleFrame(socket, frame); }), QStringLiteral("chat frame not handled"));
}

} // namespace ravolin
