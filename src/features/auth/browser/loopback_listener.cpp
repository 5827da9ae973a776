/*
 * Speaks just enough HTTP to catch one browser redirect. accept() takes connections in, read()
 * gathers each request head, answer() checks its state, and respond() writes the reply and hangs
 * up; connections leave the list through dropAt(). m_redirect carries the outcome to
 * awaitRedirect(): the matching query from answer(), or none from close(). open() must come before
 * port() is of use, and expect() before a request can match.
 */
#include "features/auth/browser/loopback_listener.h"

#include "features/auth/browser/browser_sign_in_error.h"
#include "features/auth/browser/redirect_request.h"

#include <QTcpSocket>

namespace ravolin {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return QByteArrayLiteral("OK");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 431:
        return QByteArrayLiteral("Request Header Fields Too Large");
    default:
        return QByteArrayLiteral("Error");
    }
}

} // namespace

LoopbackListener::LoopbackListener(TimerFactory& timers) : m_timers(timers) {
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackListener::accept);
}

LoopbackListener::~LoopbackListener() {
    close();
}

void LoopbackListener::open() {
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        throw BrowserSignInError(QStringLiteral("the loopback port could not be opened"));
    }
    // Kept in a member because QTcpServer reports port 0 once it has stopped listening.
    m_port = m_server.serverPort();
}

void LoopbackListener::expect(QString state, PageFor pageFor) {
    m_expectedState = std::move(state);
    m_pageFor = std::move(pageFor);
}

QCoro::Task<std::optional<QUrlQuery>> LoopbackListener::awaitRedirect(std::chrono::milliseconds timeout) {
    const SharedFuture<std::optional<QUrlQuery>> redirect = m_redirect.future();
    // The deadline has no outcome of its own: it closes the listener, and close() ends the wait
    // with none, so a timeout and a cancellation take the same path.
    const std::unique_ptr<Timer> deadline = m_timers.start(timeout, [this] { close(); });
    co_return co_await redirect;
}

void LoopbackListener::close() {
    m_server.close();
    while (!m_connections.empty()) {
        dropAt(m_connections.begin());
    }
    // Completed last, so that whoever waits finds the server closed and no connection left.
    m_redirect.complete(std::nullopt);
}

void LoopbackListener::accept() {
    // One newConnection signal can stand for several waiting sockets, so the queue is emptied each
    // time.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        if (!socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // With 8 open, the ninth drops the front one, leaving 7, and is then added as the eighth.
        if (static_cast<int>(m_connections.size()) >= kMaxConnections) {
            dropAt(m_connections.begin());
        }
        // Qt would otherwise buffer whatever the peer sends, whatever this reads of it.
        socket->setReadBufferSize(kMaxRequestBytes + 1);
        // The timer and its queued call can outlive the socket. The QPointer is null by then, and
        // find() matches nothing for null.
        const QPointer<QTcpSocket> watched(socket);
        // Dropped on a later turn: the timer must not end inside its own call.
        auto timeout = m_timers.start(kConnectionTimeout, [this, watched] {
            QMetaObject::invokeMethod(this, [this, watched] { drop(watched); }, Qt::QueuedConnection);
        });
        m_connections.push_back(Connection{socket, QByteArray(), std::move(timeout)});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

void LoopbackListener::read(QTcpSocket* socket) {
    const auto connection = find(socket);
    if (connection == m_connections.end() || !connection->head) {
        // Answered already: whatever follows is not read.
        return;
    }
    QByteArray& head = *connection->head;
    // Reads at most one byte past the limit, 16385 in all. That extra byte is what shows a head is
    // too long; at 16384 without a blank line the wait goes on.
    head.append(socket->read(kMaxRequestBytes + 1 - head.size()));
    // Searches all that has come so far, as the blank line may be split between two reads.
    const qsizetype headEnd = head.indexOf("\r\n\r\n");
    if (headEnd < 0 && head.size() <= kMaxRequestBytes) {
        return;
    }
    // Takes the head out before replying, which marks the connection as answered. It must be a
    // copy of its own: respond() hangs up, and the disconnected signal can erase this connection,
    // and head with it.
    const QByteArray complete = *std::exchange(connection->head, std::nullopt);
    if (headEnd < 0) {
        respond(socket, 431, {});
        return;
    }
    answer(socket, complete.left(headEnd));
}

void LoopbackListener::answer(QTcpSocket* socket, const QByteArray& head) {
    const std::optional<QUrlQuery> query = redirectQueryOf(head);
    // False before expect() has set a page, and again once a match or close() has completed the
    // wait, so a repeated redirect gets 400.
    const bool waiting = m_pageFor && !m_redirect.isCompleted();
    // The presence test is not redundant: a missing state reads as an empty string, which would
    // equal an empty m_expectedState.
    if (!query || !waiting || !query->hasQueryItem(QStringLiteral("state")) ||
        query->queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != m_expectedState) {
        respond(socket, 400, {});
        return;
    }
    // The page is written before the wait ends, because the flow then moves on towards close(),
    // whose abort() discards unsent bytes.
    respond(socket, 200, m_pageFor(*query));
    m_redirect.complete(*query);
}

void LoopbackListener::drop(QTcpSocket* socket) {
    const auto connection = find(socket);
    if (connection != m_connections.end()) {
        dropAt(connection);
    }
}

void LoopbackListener::dropAt(std::list<Connection>::iterator connection) {
    // Copied first, as erase() invalidates the iterator. Our signals are cut before abort(), which
    // emits disconnected and would otherwise call drop() again. deleteLater() is needed because
    // this can run inside one of the socket's own signals.
    const QPointer<QTcpSocket> socket = connection->socket;
    m_connections.erase(connection);
    if (socket) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

std::list<LoopbackListener::Connection>::iterator LoopbackListener::find(QTcpSocket* socket) {
    // Null never matches, not even an entry whose socket is gone and whose own pointer is
    // therefore null.
    return std::find_if(m_connections.begin(), m_connections.end(),
                        [socket](const Connection& connection) { return socket && connection.socket == socket; });
}

void LoopbackListener::respond(QTcpSocket* socket, int status, const QByteArray& page) {
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!page.isEmpty()) {
        response += "Content-Type: text/html; charset=utf-8\r\n";
    }
    response += "Content-Length: " + QByteArray::number(page.size()) +
                "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page;
    socket->write(response);
    // Out to the system now: the flow may close the listener in its next step.
    socket->flush();
    // Unlike abort(), this lets pending bytes go out first; the disconnected signal that follows
    // removes the connection.
    socket->disconnectFromHost();
}

} // namespace ravolin
