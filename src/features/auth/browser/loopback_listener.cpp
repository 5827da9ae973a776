#include "features/auth/browser/loopback_listener.h"

#include "features/auth/browser/browser_sign_in_error.h"

#include <QTcpSocket>
#include <QUrl>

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

// The query of a request line ("GET /?state=...&code=... HTTP/1.1"); none when the line
// is not one. Browsers send form-encoded queries, where "+" stands for a blank.
std::optional<QUrlQuery> queryOf(const QByteArray& requestLine) {
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/")) {
        return std::nullopt;
    }
    const QUrl target(QString::fromLatin1(parts[1]), QUrl::StrictMode);
    if (!target.isValid()) {
        return std::nullopt;
    }
    QString query = target.query(QUrl::FullyEncoded);
    query.replace(QLatin1Char('+'), QStringLiteral("%20"));
    return QUrlQuery(query);
}

} // namespace

LoopbackListener::LoopbackListener() {
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackListener::accept);
}

LoopbackListener::~LoopbackListener() {
    close();
}

void LoopbackListener::open() {
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        throw BrowserSignInError(QStringLiteral("the loopback port could not be opened"));
    }
    m_port = m_server.serverPort();
}

void LoopbackListener::expect(QString state, PageFor pageFor) {
    m_expectedState = std::move(state);
    m_pageFor = std::move(pageFor);
}

QCoro::Task<std::optional<QUrlQuery>> LoopbackListener::awaitRedirect(TimerFactory& timers, std::chrono::milliseconds timeout) {
    const SharedFuture<std::optional<QUrlQuery>> redirect = m_redirect.future();
    const std::unique_ptr<Timer> deadline = timers.start(timeout, [this] { close(); });
    co_return co_await redirect;
}

void LoopbackListener::close() {
    m_server.close();
    const QList<QPointer<QTcpSocket>> connections = std::exchange(m_connections, {});
    m_pending.clear();
    for (const QPointer<QTcpSocket>& socket : connections) {
        if (socket) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }
    m_redirect.complete(std::nullopt);
}

void LoopbackListener::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        if (!socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Qt would otherwise buffer whatever the peer sends, whatever this reads of it.
        socket->setReadBufferSize(kMaxRequestBytes + 1);
        m_connections.append(socket);
        m_pending.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            m_connections.removeAll(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackListener::read(QTcpSocket* socket) {
    const auto pending = m_pending.find(socket);
    if (pending == m_pending.end()) {
        // Answered already: whatever follows is not read.
        return;
    }
    pending->append(socket->read(kMaxRequestBytes + 1 - pending->size()));
    const qsizetype headEnd = pending->indexOf("\r\n\r\n");
    if (headEnd < 0 && pending->size() <= kMaxRequestBytes) {
        return;
    }
    const QByteArray head = m_pending.take(socket);
    if (headEnd < 0) {
        respond(socket, 431, {});
        return;
    }
    answer(socket, head.left(headEnd));
}

void LoopbackListener::answer(QTcpSocket* socket, const QByteArray& head) {
    const std::optional<QUrlQuery> query = queryOf(head.left(head.indexOf("\r\n")));
    const bool waiting = m_pageFor && !m_redirect.isCompleted();
    if (!query || !waiting || !query->hasQueryItem(QStringLiteral("state")) ||
        query->queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != m_expectedState) {
        respond(socket, 400, {});
        return;
    }
    respond(socket, 200, m_pageFor(*query));
    m_redirect.complete(*query);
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
    socket->disconnectFromHost();
}

} // namespace ravolin
