#pragma once

#include "core/async/completer.h"
#include "core/async/timer_factory.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <optional>

class QTcpSocket;

namespace ravolin {

// The HTTP listener on 127.0.0.1 that a browser sign-in redirects to. It hands on only
// the first request that carries the expected "state" (answering it with the page the
// flow chooses); every other request gets 400 with no body and the wait goes on.
// Connections from other than the loopback address are dropped, and a request whose
// head outgrows kMaxRequestBytes is refused unread.
class LoopbackListener final : public QObject {
public:
    // The page to answer the matching request with, from its query.
    using PageFor = std::function<QByteArray(const QUrlQuery& query)>;

    // Longest request head (request line and headers) that is read.
    static constexpr qsizetype kMaxRequestBytes = 16 * 1024;

    LoopbackListener();
    ~LoopbackListener() override;

    // Listens on 127.0.0.1 at a port the system picks. Fails with BrowserSignInError.
    void open();
    quint16 port() const { return m_port; }
    bool isListening() const { return m_server.isListening(); }

    // From now on the first request whose "state" equals state exactly is answered
    // 200 with pageFor(its query) and ends the wait.
    void expect(QString state, PageFor pageFor);

    // The query of the matching request; none when the listener closed before it came,
    // or when timeout ran out first, which closes it.
    QCoro::Task<std::optional<QUrlQuery>> awaitRedirect(TimerFactory& timers, std::chrono::milliseconds timeout);

    // Stops listening and drops every open connection at once; ends the wait with none.
    void close();

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& head);
    static void respond(QTcpSocket* socket, int status, const QByteArray& page);

    QTcpServer m_server;
    quint16 m_port = 0;
    QString m_expectedState;
    PageFor m_pageFor;
    Completer<std::optional<QUrlQuery>> m_redirect;
    // What each open connection has sent so far, until its request head is complete.
    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<QPointer<QTcpSocket>> m_connections;
};

} // namespace ravolin
