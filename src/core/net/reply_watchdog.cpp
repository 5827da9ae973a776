#include "core/net/reply_watchdog.h"

#include <QNetworkReply>

namespace ravolin {

ReplyWatchdog::ReplyWatchdog(QNetworkReply* reply, HttpTimeouts timeouts, TimerFactory& timers, qint64 bodySize)
    : m_reply(reply), m_timeouts(timeouts), m_timers(timers), m_bodySize(bodySize) {
    // The reply's signals come over from the network thread; this object is their
    // context, so none arrives after it is gone. Qt reports a request as sent once its
    // headers are written, together with the first part of the body when there is one.
    // (The total that upload reports carry is not the body's size for an unbuffered body.)
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) { uploaded(sent); });
    connect(reply, &QNetworkReply::requestSent, this,
            [this] { enter(m_bodySize > 0 ? HttpStage::sending : HttpStage::receiving); });
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyWatchdog::received);
    connect(reply, &QNetworkReply::downloadProgress, this, &ReplyWatchdog::received);
    armTimer();
}

void ReplyWatchdog::abort(HttpFailureType reason) {
    if (m_abortReason || !m_reply || m_reply->isFinished()) {
        return;
    }
    m_abortReason = reason;
    // The timer may be the caller; it is only stopped here and goes with this object.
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
    if (m_stage == stage || m_abortReason) {
        return;
    }
    // Stages only move forward: a late upload report must not re-arm the send timeout.
    if (static_cast<int>(stage) < static_cast<int>(m_stage)) {
        return;
    }
    m_stage = stage;
    armTimer();
}

void ReplyWatchdog::armTimer() {
    std::chrono::milliseconds limit = m_timeouts.connect;
    HttpFailureType failure = HttpFailureType::connectionTimeout;
    if (m_stage == HttpStage::sending) {
        limit = m_timeouts.send;
        failure = HttpFailureType::sendTimeout;
    } else if (m_stage == HttpStage::receiving) {
        limit = m_timeouts.receive;
        failure = HttpFailureType::receiveTimeout;
    }
    m_timer = m_timers.start(limit, [this, failure] { abort(failure); });
}

void ReplyWatchdog::uploaded(qint64 sent) {
    if (sent <= 0 || m_stage == HttpStage::receiving) {
        return;
    }
    if (sent >= m_bodySize) {
        enter(HttpStage::receiving);
    } else if (m_stage == HttpStage::sending) {
        armTimer();
    } else {
        enter(HttpStage::sending);
    }
}

void ReplyWatchdog::received() {
    if (m_stage == HttpStage::receiving) {
        armTimer();
    } else {
        enter(HttpStage::receiving);
    }
}

} // namespace ravolin
