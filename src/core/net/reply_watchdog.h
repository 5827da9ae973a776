#pragma once

#include "core/async/clock.h"
#include "core/async/timer_factory.h"
#include "core/net/http_failure.h"
#include "core/net/http_transport.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QNetworkReply;

namespace ravolin {

// Follows one reply through its stages (connecting, sending, receiving) and aborts it
// when it passes one of its bounds: a stage stalls longer than its timeout, the whole
// request outlives its deadline, or the answer outgrows its size limit; or when asked
// to. It remembers why it aborted, since the reply itself only says "cancelled".
class ReplyWatchdog final : public QObject {
public:
    // bodySize: the bytes of the request's body (0: none), which it is sending between its
    // connection and its answer. maxResponseBytes: the largest answer taken.
    ReplyWatchdog(QNetworkReply* reply, HttpTimeouts timeouts, TimerFactory& timers, Clock& clock, qint64 bodySize,
                  qint64 maxResponseBytes);

    HttpStage stage() const { return m_stage; }
    // Why the reply was aborted; none while it was not.
    std::optional<HttpFailureType> abortReason() const { return m_abortReason; }

    // Aborts the reply (if it is still running) and records the reason.
    void abort(HttpFailureType reason);
    // The reply finished: no timer may fire any more.
    void stop();

private:
    void enter(HttpStage stage);
    // Progress within the stage: the stall it may last starts again.
    void progressed();
    void uploaded(qint64 sent);
    void received();
    // bytes: what the answer holds or announces so far.
    void checkSize(qint64 bytes);
    // Sets the one timer for whichever comes first: the end of the stage's stall or the deadline.
    void armForNextBound();
    void timerFired();
    std::chrono::milliseconds limit() const;

    QPointer<QNetworkReply> m_reply;
    HttpTimeouts m_timeouts;
    TimerFactory& m_timers;
    Clock& m_clock;
    qint64 m_bodySize;
    qint64 m_maxResponseBytes;
    HttpStage m_stage = HttpStage::connecting;
    QDateTime m_lastProgress;
    // When the whole request must be over.
    QDateTime m_deadlineAt;
    // One timer for both bounds (a request costs one timer, not one per stage and one
    // more for the deadline), and when it fires.
    std::unique_ptr<Timer> m_timer;
    QDateTime m_timerDue;
    // The timer replaced last, stopped; kept until the next one, since it may be the caller.
    std::unique_ptr<Timer> m_replaced;
    std::optional<HttpFailureType> m_abortReason;
};

} // namespace ravolin
