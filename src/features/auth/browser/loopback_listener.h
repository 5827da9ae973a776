#pragma once

#include "core/async/completer.h"
#include "core/async/timer_factory.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class QTcpSocket;

namespace ravolin {

// The HTTP listener on 127.0.0.1 that a browser sign-in redirects to. It hands on only
// the first request that carries the expected "state" (answering it with the page the
// flow chooses); every other request gets 400 with no body and the wait goes on.
// Connections from other than the loopback address are dropped, and a request whose
// head outgrows kMaxRequestBytes is refused unread. Any local process can connect, so
// none may hold the listener: a connection has kConnectionTimeout to send its request
// head and be done, and at most kMaxConnections stay open (a new one drops the oldest,
// while the browser's own connection sends its request as soon as it stands).
class LoopbackListener final : public QObject {
public:
    // The page to answer the matching request with, from its query.
    using PageFor = std::function<QByteArray(const QUrlQuery& query)>;

    // Longest request head (request line and headers) that is read.
    static constexpr qsizetype kMaxRequestBytes = 16 * 1024;
    // How long a connection may stay open, from its accept until it is closed.
    static constexpr std::chrono::milliseconds kConnectionTimeout{5000};
    // Most connections open at once.
    static constexpr int kMaxConnections = 8;

    explicit LoopbackListener(TimerFactory& timers);
    ~LoopbackListener() override;

    // Listens on 127.0.0.1 at a port the system picks. Fails with BrowserSignInError.
    void open();
    quint16 port() const { return m_port; }
    bool isListening() const { return m_server.isListening(); }
    // Connections now open.
    int openConnections() const { return static_cast<int>(m_connections.size()); }

    // From now on the first request whose "state" equals state exactly is answered
    // 200 with pageFor(its query) and ends the wait.
    void expect(QString state, PageFor pageFor);

    // The query of the matching request; none when the listener closed before it came,
    // or when timeout ran out first, which closes it.
    QCoro::Task<std::optional<QUrlQuery>> awaitRedirect(std::chrono::milliseconds timeout);

    // Stops listening and drops every open connection at once; ends the wait with none.
    void close();

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        // What it sent so far, until its request head is complete; none once answered.
        std::optional<QByteArray> head;
        std::unique_ptr<Timer> timeout;
    };

    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& head);
    // Closes the connection and forgets it.
    void drop(QTcpSocket* socket);
    void dropAt(std::list<Connection>::iterator connection);
    std::list<Connection>::iterator find(QTcpSocket* socket);
    static void respond(QTcpSocket* socket, int status, const QByteArray& page);

    TimerFactory& m_timers;
    QTcpServer m_server;
    quint16 m_port = 0;
    QString m_expectedState;
    PageFor m_pageFor;
    Completer<std::optional<QUrlQuery>> m_redirect;
    // Oldest first.
    std::list<Connection> m_connections;
};

} // namespace ravolin
