#include "features/chat/data/chat_socket.h"

#include "core/async/cancelled.h"
#include "core/async/until.h"
#include "core/util/log.h"
#include "features/chat/data/socket_frame.h"

#include <QJsonDocument>
#include <QWebSocket>

namespace ravolin {

namespace {

using namespace std::chrono_literals;

// How long opening may take, handshake included.
constexpr std::chrono::milliseconds kOpenTimeout = 10s;
// How long a close waits for the server's answer before the connection is cut.
constexpr std::chrono::milliseconds kCloseTimeout = 5s;
// Pings without a pong after which the server counts as gone.
constexpr int kMaxUnansweredPings = 2;
// Codes that say no code was received: none given, and a connection that broke off.
constexpr int kNoStatusCode = 1005;
constexpr int kAbnormalCode = 1006;

} // namespace

ChatSocket::ChatSocket(std::unique_ptr<QWebSocket> socket, std::shared_ptr<TimerFactory> timers)
    : m_socket(std::move(socket)), m_timers(std::move(timers)) {
    // Qt would otherwise gather up to 2 GiB before handing a message over; past the bound
    // it stops reading and closes with 1009 (too big).
    m_socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageBytes);
    m_socket->setMaxAllowedIncomingFrameSize(kMaxIncomingMessageBytes);
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &ChatSocket::onText);
    connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this,
            [this] { emit frameDropped(DroppedFrameLog::Kind::notAnObject); });
    connect(m_socket.get(), &QWebSocket::disconnected, this, &ChatSocket::onDisconnected);
    connect(m_socket.get(), &QWebSocket::pong, this, [this] { m_unansweredPings = 0; });
    m_ping = m_timers->startPeriodic(kPingInterval, [this] { onPingTick(); });
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        onDisconnected();
    }
}

ChatSocket::~ChatSocket() {
    m_socket->disconnect(this);
    m_socket->abort();
    // It may be inside one of its own signals.
    m_socket.release()->deleteLater();
}

void ChatSocket::onText(const QString& text) {
    if (const std::optional<QJsonObject> frame = decodeSocketFrame(text)) {
        emit frameReceived(*frame);
    } else {
        emit frameDropped(DroppedFrameLog::Kind::notAnObject);
    }
}

void ChatSocket::onDisconnected() {
    if (m_closed.isCompleted()) {
        return;
    }
    m_ping.reset();
    if (m_closedHere) {
        m_closeCode = 1000;
    } else if (const int code = int(m_socket->closeCode());
               code != int(QWebSocketProtocol::CloseCodeNormal) && code != kNoStatusCode && code != kAbnormalCode) {
        // A broken connection leaves the code at "normal", so a server's own 1000 cannot
        // be told from no code; both mean the same to every reader.
        m_closeCode = code;
        if (code == int(QWebSocketProtocol::CloseCodeTooMuchData)) {
            // Every time: the reconnect's back-off keeps these few.
            logLine(QStringLiteral("chat socket closed: message too large (1009)"));
        }
    }
    m_closed.complete();
    emit closed();
}

void ChatSocket::onPingTick() {
    if (m_unansweredPings >= kMaxUnansweredPings) {
        m_socket->abort();
        return;
    }
    ++m_unansweredPings;
    m_socket->ping();
}

void ChatSocket::sendJson(const QJsonObject& frame) {
    if (!isClosed()) {
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
}

QCoro::Task<> ChatSocket::close() {
    if (isClosed()) {
        co_return;
    }
    m_closedHere = true;
    m_socket->close(QWebSocketProtocol::CloseCodeNormal);
    try {
        co_await m_lifetime.guard(withTimeout(m_closed.future(), kCloseTimeout, *m_timers));
    } catch (const TimedOut&) {
        m_socket->abort();
    }
}

std::optional<int> ChatSocket::closeCode() const {
    return m_closeCode;
}

QCoro::Task<std::shared_ptr<ChatSocket>> connectChatSocket(QUrl url, std::shared_ptr<TimerFactory> timers) {
    auto socket = std::make_unique<QWebSocket>();
    Completer<void> opened;
    const auto failed = [opened] { opened.completeError(std::make_exception_ptr(ChatSocketError(QStringLiteral("not opened")))); };
    const QMetaObject::Connection onConnected = QObject::connect(socket.get(), &QWebSocket::connected, [opened] { opened.complete(); });
    const QMetaObject::Connection onDisconnected = QObject::connect(socket.get(), &QWebSocket::disconnected, failed);
    const QMetaObject::Connection onError = QObject::connect(socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), failed);
    socket->open(url);
    std::exception_ptr failure;
    try {
        co_await withTimeout(opened.future(), kOpenTimeout, *timers);
    } catch (const TimedOut&) {
        failure = std::make_exception_ptr(ChatSocketError(QStringLiteral("not opened in time")));
    } catch (...) {
        failure = std::current_exception();
    }
    QObject::disconnect(onConnected);
    QObject::disconnect(onDisconnected);
    QObject::disconnect(onError);
    if (failure) {
        socket->abort();
        std::rethrow_exception(failure);
    }
    co_return std::make_shared<ChatSocket>(std::move(socket), std::move(timers));
}

QUrl chatSocketUrl(const QUrl& apiBaseUrl) {
    QUrl url = apiBaseUrl;
    url.setScheme(apiBaseUrl.scheme() == QStringLiteral("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/v1/ws"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace ravolin
