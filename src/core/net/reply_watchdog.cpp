#include "core/net/reply_watchdog.h"

#include <QNetworkReply>

namespace ravolin {

ReplyWatchdog::ReplyWatchdog(QNetworkReply* reply, HttpTimeouts timeouts, TimerFactory& timers, Clock& clock,
                             qint64 bodySize, qint64 maxResponseBytes)
    : m_reply(reply), m_timeouts(timeouts), m_timers(timers), m_clock(clock), m_bodySize(bodySize),
      m_maxResponseBytes(maxResponseBytes), m_lastProgress(clock.now()) {
    // The reply's signals come over from the network thread; this object is their
    // context, so none arrives after it is gone. Qt reports a request as sent once its
    // headers are written, together with the first part of the body when there is one.
    // (The total that upload reports carry is not the body's size for an unbuffered body.)
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) { uploaded(sent); });
    connect(reply, &QNetworkReply::requestSent, this,
            [this] { enter(m_bodySize > 0 ? HttpStage::sending : HttpStage::receiving); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        received();
        // An announced length over the limit ends the request before its body comes.
        const QVariant length = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (length.isValid()) {
            checkSize(length.toLongLong());
        }
    });
    // Counted as it arrives (after decompression), whatever the headers said. The reply
    // keeps the whole answer until it finishes, so what it holds is what came. (Its
    // download reports are held back to a few a second; this signal is not.)
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        received();
        if (m_reply) {
            checkSize(m_reply->bytesAvailable());
        }
    });
    m_deadlineAt = m_lastProgress.addMSecs(m_timeouts.deadline().count());
    armForNextBound();
}

void ReplyWatchdog::abort(HttpFailureType reason) {
    if (m_abortReason || !m_reply || m_reply->isFinished()) {
        return;
    }
    m_abortReason = reason;
    m_timer->cancel();
    m_reply->abort();
}

void ReplyWatchdog::stop() {
    m_timer->cancel();
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
    }
}

void ReplyWatchdog::enter(HttpStage stage) {
    // Stages only move forward: a late upload report must not bring back the send timeout.
    if (m_abortReason || static_cast<int>(stage) <= static_cast<int>(m_stage)) {
        return;
    }
    m_stage = stage;
    m_lastProgress = m_clock.now();
    // A timer due later measures the new stage's stall when it fires; only a stage whose
    // stall ends sooner needs it set again.
    if (m_lastProgress.addMSecs(limit().count()) < m_timerDue) {
        armForNextBound();
    }
}

void ReplyWatchdog::progressed() {
    // Noted only: a new timer for every chunk would cost more than the request itself.
    // When the timer fires it measures the stall from here.
    m_lastProgress = m_clock.now();
}

void ReplyWatchdog::uploaded(qint64 sent) {
    if (sent <= 0 || m_stage == HttpStage::receiving) {
        return;
    }
    if (sent >= m_bodySize) {
        enter(HttpStage::receiving);
    } else if (m_stage == HttpStage::sending) {
        progressed();
    } else {
        enter(HttpStage::sending);
    }
}

void ReplyWatchdog::received() {
    if (m_stage == HttpStage::receiving) {
        progressed();
    } else {
        enter(HttpStage::receiving);
    }
}

void ReplyWatchdog::checkSize(qint64 bytes) {
    if (bytes > m_maxResponseBytes) {
        abort(HttpFailureType::responseTooLarge);
    }
}

void ReplyWatchdog::armForNextBound() {
    const QDateTime now = m_clock.now();
    m_timerDue = std::min(m_lastProgress.addMSecs(limit().count()), m_deadlineAt);
    // At least a millisecond: a timer that fired a little early must not spin.
    const std::chrono::milliseconds delay{std::max<qint64>(now.msecsTo(m_timerDue), 1)};
    if (m_timer) {
        m_timer->cancel();
    }
    m_replaced = std::move(m_timer);
    m_timer = m_timers.start(delay, [this] { timerFired(); });
}

void ReplyWatchdog::timerFired() {
    const QDateTime now = m_clock.now();
    if (now >= m_deadlineAt) {
        abort(HttpFailureType::deadlineExceeded);
        return;
    }
    const std::chrono::milliseconds stalled{m_lastProgress.msecsTo(now)};
    if (stalled < limit()) {
        // Progress came meanwhile, or a later stage began: wait for the rest of its stall.
        armForNextBound();
        return;
    }
    switch (m_stage) {
    case HttpStage::connecting:
        abort(HttpFailureType::connectionTimeout);
        break;
    case HttpStage::sending:
        abort(HttpFailureType::sendTimeout);
        break;
    case HttpStage::receiving:
        abort(HttpFailureType::receiveTimeout);
        break;
    }
}

std::chrono::milliseconds ReplyWatchdog::limit() const {
    switch (m_stage) {
    case HttpStage::connecting:
        return m_timeouts.connect;
    case HttpStage::sending:
        return m_timeouts.send;
    case HttpStage::receiving:
        return m_timeouts.receive;
    }
    return m_timeouts.connect;
}

} // namespace ravolin
