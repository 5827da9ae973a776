#pragma once

#include "core/async/cancel_token.h"
#include "core/async/cancelled.h"
#include "core/async/completer.h"
#include "core/async/until.h"

#include <QCoroTask>
#include <utility>

namespace ravolin {

// The one guard of coroutines that touch their owner (a widget, a notifier, a service)
// after an await. The owner holds a Lifetime as a member and awaits through it:
//
//     const Result result = co_await m_lifetime.guard(service.load());
//     m_label->setText(result.title);   // the owner is alive here
//
// When the owner dies its Lifetime is cut: a guarded await that is waiting, or that
// starts later, ends the coroutine with LifetimeEnded on a later turn, so the code after
// it never runs. The awaited work itself runs on to its end and its outcome is dropped.
// Work that can stop early takes token(), which is cancelled at the cut.
class Lifetime {
public:
    Lifetime() = default;
    ~Lifetime() { cut(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // Ends the lifetime early (a service that is closed before it is destroyed).
    void cut() { m_token.cancel(QStringLiteral("owner gone")); }
    bool isCut() const { return m_token.isCancelled(); }

    // Cancelled with "owner gone" at the cut.
    const CancelToken& token() const { return m_token; }

    template <typename T>
    QCoro::Task<T> guard(SharedFuture<T> future) const {
        return through(std::move(future), m_token);
    }

    template <typename T>
    QCoro::Task<T> guard(QCoro::Task<T> task) const {
        return through(share(std::move(task)), m_token);
    }

private:

    template <typename T>
    static QCoro::Task<T> through(SharedFuture<T> future, CancelToken token) {
        const bool completed = !token.isCancelled() && co_await detail::FirstOfAwaiter<T>(future, token);
        // Checked again after the wait: the owner may have died between the outcome and this turn.
        if (!completed || token.isCancelled()) {
            throw LifetimeEnded();
        }
        if constexpr (std::is_void_v<T>) {
            future.result();
        } else {
            co_return T(future.result());
        }
    }

    CancelToken m_token;
};

} // namespace ravolin
