#pragma once

#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "core/util/error.h"
#include "features/chat/data/dropped_frame_log.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace ravolin {

// The chat socket could not be opened (refused, broken, or not open within the time limit).
class ChatSocketError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("ChatSocketError"); }
};

// One open WebSocket connection to the chat socket: every text frame that holds a JSON
// object arrives as frameReceived (anything else is dropped and told as frameDropped), JSON
// frames go out with sendJson, and closed tells once that the connection has ended. A
// message above kMaxIncomingMessageBytes closes the connection with 1009. Frame texts are
// never logged: they carry tokens and messages.
class ChatSocket final : public QObject {
    Q_OBJECT
public:
    // How often the socket pings the server; a server that has not answered two pings
    // in a row is taken for gone and the connection is cut.
    static constexpr std::chrono::milliseconds kPingInterval{25'000};
    // Largest incoming message: far above the largest frame a server sends (a message of
    // the longest text with every attachment), far below what would strain memory.
    static constexpr qint64 kMaxIncomingMessageBytes = 1 << 20;

    // Takes an open socket.
    ChatSocket(std::unique_ptr<QWebSocket> socket, std::shared_ptr<TimerFactory> timers);
    ~ChatSocket() override;

    void sendJson(const QJsonObject& frame);
    // Closes with code 1000 and waits until the connection has ended; a server that does
    // not answer the close is cut off after a while.
    QCoro::Task<> close();
    bool isClosed() const { return m_closed.isCompleted(); }
    // Completes when the connection has ended.
    SharedFuture<void> whenClosed() const { return m_closed.future(); }
    // The code the server closed with; 1000 after this side's own close; none when the
    // connection broke off, or the server ended it without a code of its own.
    std::optional<int> closeCode() const;

signals:
    void frameReceived(const QJsonObject& frame);
    // A frame that was not taken: not a JSON object.
    void frameDropped(DroppedFrameLog::Kind kind);
    void closed();

private:
    void onText(const QString& text);
    void onDisconnected();
    void onPingTick();

    std::unique_ptr<QWebSocket> m_socket;
    std::shared_ptr<TimerFactory> m_timers;
    std::unique_ptr<Timer> m_ping;
    int m_unansweredPings = 0;
    bool m_closedHere = false;
    std::optional<int> m_closeCode;
    Completer<void> m_closed;
    Lifetime m_lifetime;
};

// Opens a chat socket; fails with ChatSocketError when it is not open within 10 s.
QCoro::Task<std::shared_ptr<ChatSocket>> connectChatSocket(QUrl url, std::shared_ptr<TimerFactory> timers);

// What opens chat sockets: connectChatSocket on the app's timers, or a test's own.
using ChatSocketConnector = std::function<QCoro::Task<std::shared_ptr<ChatSocket>>(QUrl url)>;

// The chat socket's address: the API base URL with "wss" for "https" (else "ws") and the
// path "/v1/ws"; host and port stay.
QUrl chatSocketUrl(const QUrl& apiBaseUrl);

} // namespace ravolin
