#include "features/auth/data/pending_wipe.h"

namespace ravolin {

namespace {

QCoro::Task<> afterBoth(SharedFuture<void> previous, SharedFuture<void> wipe) {
    co_await previous;
    try {
        co_await wipe;
    } catch (...) {
        // The wipe logs its own failures; waiting sign-ins only need to know it ended.
    }
}

} // namespace

PendingWipe::PendingWipe() {
    Completer<void> done;
    done.complete();
    m_future = done.future();
}

void PendingWipe::add(SharedFuture<void> wipe) {
    m_future = share(afterBoth(m_future, std::move(wipe)));
}

} // namespace ravolin
