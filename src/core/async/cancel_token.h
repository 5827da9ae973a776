#pragma once

#include "core/async/completer.h"
#include "core/util/export.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>

namespace ravolin {

// A token that can be cancelled once, with a reason. Copies share one state, so a
// screen can hand its token to many requests and cancel them all at once.
// UI thread only: its state and callbacks are not guarded against other threads.
class RAVOLIN_EXPORT CancelToken {
public:
    using Unlink = std::function<void()>;

    CancelToken();

    bool isCancelled() const;
    // The reason given to cancel(); empty while not cancelled.
    QString reason() const;

    // Cancels with reason; answers false (and changes nothing) when already cancelled.
    bool cancel(const QString& reason) const;

    // Runs callback with the reason when the token is cancelled, synchronously inside
    // cancel(), in the order of registration. On a cancelled token it runs at once.
    // The returned function removes the callback; it is safe to call at any time.
    Unlink onCancel(std::function<void(const QString& reason)> callback) const;

    // Completes with the reason when the token is cancelled.
    SharedFuture<QString> whenCancelled() const;

    bool operator==(const CancelToken& other) const { return m_state == other.m_state; }
    std::size_t hash() const { return std::hash<const void*>{}(m_state.get()); }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace ravolin

template <>
struct std::hash<ravolin::CancelToken> {
    std::size_t operator()(const ravolin::CancelToken& token) const noexcept { return token.hash(); }
};
