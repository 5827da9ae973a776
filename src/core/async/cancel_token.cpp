/*
 * Runs the callbacks and completes the future tied to one shared cancellation state. cancel sets
 * the flag and reason, then runs the callbacks, then completes the signal behind whenCancelled, so
 * the future completes after every callback has run.
 */
#include "core/async/cancel_token.h"

#include "core/async/ui_thread.h"
#include "core/util/log.h"

#include <map>

namespace ravolin {

struct CancelToken::State {
    bool cancelled = false;
    QString reason;
    quint64 nextId = 0;
    // Ids only rise, so walking the map gives the order of registration.
    std::map<quint64, std::function<void(const QString&)>> callbacks;
    Completer<QString> cancelledSignal;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

bool CancelToken::isCancelled() const {
    assertUiThread("CancelToken");
    return m_state->cancelled;
}

QString CancelToken::reason() const {
    return m_state->reason;
}

bool CancelToken::cancel(const QString& reason) const {
    assertUiThread("CancelToken");
    if (m_state->cancelled) {
        return false;
    }
    // Set before any callback runs: a nested cancel answers false, and a nested onCancel runs its
    // callback at once.
    m_state->cancelled = true;
    m_state->reason = reason;
    // Callbacks may unlink themselves or others, which must not change the map being walked. Once
    // moved out, a callback still runs even if an earlier one unlinks it.
    auto callbacks = std::move(m_state->callbacks);
    m_state->callbacks.clear();
    // Each callback belongs to a different waiter: one that fails must not leave the
    // others waiting on a token that already says it is cancelled.
    for (auto& [id, callback] : callbacks) {
        try {
            callback(reason);
        } catch (...) {
            logFailure(QStringLiteral("cancel callback failed"), std::current_exception());
        }
    }
    m_state->cancelledSignal.complete(reason);
    return true;
}

CancelToken::Unlink CancelToken::onCancel(std::function<void(const QString&)> callback) const {
    assertUiThread("CancelToken");
    if (m_state->cancelled) {
        // Unlike in cancel, an exception from the callback reaches the caller here.
        callback(m_state->reason);
        return [] {};
    }
    const quint64 id = m_state->nextId++;
    m_state->callbacks.emplace(id, std::move(callback));
    // Held weakly, so a kept Unlink does not keep the state alive and does nothing once the last
    // token is gone.
    std::weak_ptr<State> weak = m_state;
    return [weak, id] {
        if (auto state = weak.lock()) {
            state->callbacks.erase(id);
        }
    };
}

SharedFuture<QString> CancelToken::whenCancelled() const {
    return m_state->cancelledSignal.future();
}

} // namespace ravolin
