#include "core/async/microtask.h"

#include "core/async/completer.h"
#include "core/async/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace ravolin {

namespace {
int g_pending = 0;
}

void postMicrotask(std::function<void()> fn) {
    assertUiThread("postMicrotask");
    ++g_pending;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [fn = std::move(fn)] {
            --g_pending;
            fn();
        },
        Qt::QueuedConnection);
}

void drainMicrotasks() {
    assertUiThread("drainMicrotasks");
    // Bounded so that a task that keeps posting itself cannot hang the caller.
    constexpr int kMaxRounds = 10000;
    for (int round = 0; round < kMaxRounds && g_pending > 0; ++round) {
        // Unfiltered on purpose: Qt drops delivered entries from its queue of posted events
        // only on a send without receiver and type, so a send filtered by type lets the
        // queue grow with every drain and makes each later drain slower.
        QCoreApplication::sendPostedEvents();
    }
}

QCoro::Task<> nextTurn() {
    Completer<void> turn;
    postMicrotask([turn] { turn.complete(); });
    co_await turn.future();
}

} // namespace ravolin
