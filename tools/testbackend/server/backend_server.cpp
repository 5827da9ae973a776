#include "server/backend_server.h"

#include "core/async/microtask.h"
#include "server/request_log.h"
#include "server/router.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QTcpServer>
#include <QTcpSocket>

namespace ravolin::testbackend {

namespace {

// Paths of the control interface: never logged, never faulted.
const QString kControlPrefix = QStringLiteral("/_control/");
// Where clients open the chat socket.
const QString kChatSocketPath = QStringLiteral("/v1/ws");

QString methodName(const QHttpServerRequest& request) {
    return QString::fromLatin1(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()))).toUpper();
}

BackendRequest toBackendRequest(const QHttpServerRequest& request) {
    BackendRequest converted;
    converted.method = methodName(request);
    // As sent: a "%2F" inside an id stays inside its segment, as on a real server.
    converted.path = request.url().path(QUrl::FullyEncoded);
    converted.query = request.query();
    for (const auto& [name, value] : request.headers()) {
        converted.headers.append({name, value});
    }
    converted.body = request.body();
    return converted;
}

bool isKnownStatus(int status) {
    return QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(status) != nullptr;
}

} // namespace

// An answer that waits for its delay: the responder keeps the connection's place.
struct BackendServer::Held {
    std::unique_ptr<QHttpServerResponder> responder;
    QPointer<QTcpSocket> socket;
    BackendRequest request;
    Fault fault;
    std::unique_ptr<Timer> timer;
};

// An answer that goes out chunk by chunk on the backend's timers.
struct BackendServer::Stream {
    QPointer<QTcpSocket> socket;
    QByteArray chunk;
    int left = 0;
    std::unique_ptr<Timer> timer;
};

BackendServer::BackendServer(const Router& router, FaultRules& faults, RequestLog& log, Clock& clock, TimerFactory& timers)
    : m_router(router), m_faults(faults), m_log(log), m_clock(clock), m_timers(timers) {}

BackendServer::~BackendServer() {
    *m_alive = false;
}

bool BackendServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // An answer goes out in several writes (status, headers, body): without this, the
    // body waits for the client's delayed acknowledgement of the headers, some 40 ms.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The chat socket's upgrade is the WebSocket server's: this answers nothing, so that
    // the request counts as handled and no 404 goes out on the upgraded connection.
    if (request.url().path() == kChatSocketPath &&
        request.value(QByteArrayLiteral("upgrade")).compare(QByteArrayLiteral("websocket"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    BackendRequest converted = toBackendRequest(request);
    QHttpServerResponder responder = makeResponder(request, socket);
    if (converted.path.startsWith(kControlPrefix)) {
        // Seeding and faults are for scripts on this machine only, whatever the server
        // listens on.
        if (!socket->peerAddress().isLoopback()) {
            write(responder, BackendResponse::error(403, QStringLiteral("FORBIDDEN"), QStringLiteral("Loopback only")));
            return true;
        }
        complete(responder, socket, converted, nullptr);
        return true;
    }
    m_log.add(ReceivedRequest{converted.method, converted.path, request.url().query(), converted.headers, converted.body,
                              m_clock.now()});
    const std::optional<Fault> fault = m_faults.take(converted.method, converted.path);
    if (!fault || fault->delay.count() <= 0) {
        complete(responder, socket, converted, fault ? &*fault : nullptr);
        return true;
    }
    auto held = std::make_unique<Held>(
        Held{std::make_unique<QHttpServerResponder>(std::move(responder)), socket, std::move(converted), *fault, nullptr});
    const Held* key = held.get();
    // The release runs on a later turn: the timer must not be destroyed inside its own callback.
    held->timer = m_timers.start(fault->delay, [this, key, alive = m_alive] {
        postMicrotask([this, key, alive] {
            if (*alive) {
                release(key);
            }
        });
    });
    m_held.push_back(std::move(held));
    return true;
}

void BackendServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    write(responder, BackendResponse::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No such endpoint")));
}

void BackendServer::release(const Held* key) {
    const auto it = std::find_if(m_held.begin(), m_held.end(), [key](const auto& held) { return held.get() == key; });
    if (it == m_held.end()) {
        return;
    }
    std::unique_ptr<Held> held = std::move(*it);
    m_held.erase(it);
    // The client may have given up and closed the connection meanwhile.
    if (held->socket && held->socket->state() == QAbstractSocket::ConnectedState) {
        complete(*held->responder, held->socket, held->request, &held->fault);
    }
}

void BackendServer::complete(QHttpServerResponder& responder, QTcpSocket* socket, const BackendRequest& request,
                             const Fault* fault) {
    if (fault && fault->action == Fault::Action::drop) {
        drop(socket);
        return;
    }
    if (fault && fault->action == Fault::Action::cutShort) {
        responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
        responder.writeHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
        responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArrayLiteral("64"));
        responder.writeBody(QByteArrayLiteral("{\"partial\""));
        socket->flush();
        QMetaObject::invokeMethod(socket, [socket] { socket->disconnectFromHost(); }, Qt::QueuedConnection);
        return;
    }
    if (fault && fault->action == Fault::Action::redirect) {
        BackendResponse response{fault->status, {{QByteArrayLiteral("Location"), fault->location.toEncoded()}}, {}};
        write(responder, response);
        return;
    }
    if (fault && fault->action == Fault::Action::stream) {
        startStream(responder, socket, *fault);
        return;
    }
    if (fault && fault->action == Fault::Action::respond) {
        const int status = isKnownStatus(fault->status) ? fault->status : 500;
        BackendResponse response = fault->rawBody    ? BackendResponse{status, fault->extraHeaders, *fault->rawBody}
                                   : fault->body     ? BackendResponse::json(*fault->body, status)
                                                     : BackendResponse::error(status, fault->code, fault->message);
        if (fault->retryAfterSeconds) {
            response.headers.append({QByteArrayLiteral("Retry-After"), QByteArray::number(*fault->retryAfterSeconds)});
        }
        write(responder, response);
        return;
    }
    write(responder, m_router.dispatch(request));
}

void BackendServer::startStream(QHttpServerResponder& responder, QTcpSocket* socket, const Fault& fault) {
    // No length: the body ends when the connection closes.
    responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    responder.writeHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    responder.writeHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    responder.writeBody(QByteArray());
    socket->flush();
    auto stream = std::make_unique<Stream>(Stream{socket, fault.chunk, fault.chunks, nullptr});
    const Stream* key = stream.get();
    stream->timer = m_timers.startPeriodic(fault.interval, [this, key, alive = m_alive] {
        // On a later turn: the last chunk destroys the timer.
        postMicrotask([this, key, alive] {
            if (*alive) {
                sendChunk(key);
            }
        });
    });
    m_streams.push_back(std::move(stream));
}

void BackendServer::sendChunk(const Stream* key) {
    const auto it = std::find_if(m_streams.begin(), m_streams.end(), [key](const auto& stream) { return stream.get() == key; });
    if (it == m_streams.end()) {
        return;
    }
    Stream& stream = **it;
    if (stream.socket && stream.socket->state() == QAbstractSocket::ConnectedState && stream.left > 0) {
        stream.socket->write(stream.chunk);
        stream.socket->flush();
        if (--stream.left > 0) {
            return;
        }
        stream.socket->disconnectFromHost();
    }
    m_streams.erase(it);
}

void BackendServer::dropConnections() {
    m_held.clear();
    m_streams.clear();
    for (QTcpServer* server : servers()) {
        for (QTcpSocket* socket : server->findChildren<QTcpSocket*>()) {
            drop(socket);
        }
    }
}

void BackendServer::write(QHttpServerResponder& responder, const BackendResponse& response) {
    const int status = isKnownStatus(response.status) ? response.status : 500;
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    for (const auto& [name, value] : response.headers) {
        responder.writeHeader(name, value);
    }
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(response.body.size()));
    responder.writeBody(response.body);
}

void BackendServer::drop(QTcpSocket* socket) {
    // Queued: the server may still be inside its handling of this socket.
    QMetaObject::invokeMethod(socket, [socket] { socket->abort(); }, Qt::QueuedConnection);
}

} // namespace ravolin::testbackend
