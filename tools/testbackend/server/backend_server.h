#pragma once

#include "core/async/clock.h"
#include "core/async/timer_factory.h"
#include "server/backend_request.h"
#include "server/fault_rules.h"

#include <QAbstractHttpServer>
#include <QPointer>
#include <list>
#include <memory>

class QHttpServerResponder;
class QTcpSocket;

namespace ravolin::testbackend {

class RequestLog;
class Router;

// The HTTP side of the backend: logs each request, applies the faults asked for,
// hands the rest to the router and writes the answer, at once or after a delay.
class BackendServer final : public QAbstractHttpServer {
public:
    BackendServer(const Router& router, FaultRules& faults, RequestLog& log, Clock& clock, TimerFactory& timers);
    ~BackendServer() override;

    // Closes every open connection at once, held answers included.
    void dropConnections();
    // Answers waiting for their delay.
    int heldAnswers() const { return static_cast<int>(m_held.size()); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Held;
    struct Stream;

    void complete(QHttpServerResponder& responder, QTcpSocket* socket, const BackendRequest& request, const Fault* fault);
    void release(const Held* held);
    void startStream(QHttpServerResponder& responder, QTcpSocket* socket, const Fault& fault);
    void sendChunk(const Stream* stream);
    static void write(QHttpServerResponder& responder, const BackendResponse& response);
    static void drop(QTcpSocket* socket);

    const Router& m_router;
    FaultRules& m_faults;
    RequestLog& m_log;
    Clock& m_clock;
    TimerFactory& m_timers;
    std::list<std::unique_ptr<Held>> m_held;
    std::list<std::unique_ptr<Stream>> m_streams;
    // Cleared on destruction: a release posted before it must not run after it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ravolin::testbackend
