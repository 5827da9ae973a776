/*
 * Loads the call history page by page into one state object and emits changed() after each step.
 * setMissedOnly() empties the list and goes through the same loadHistory() as any other reset.
 */
#include "features/calls/call_history_paging.h"

#include "core/util/log.h"

namespace ravolin {

CallHistoryPaging::CallHistoryPaging(Fetch fetch) : m_fetch(std::move(fetch)) {}

QCoro::Task<> CallHistoryPaging::loadHistory(bool reset, bool retry) {
    if (!reset && (m_state.loading || !m_state.hasMore || (m_state.loadMoreFailed && !retry))) {
        co_return;
    }
    if (reset) {
        ++m_generation;
    }
    const int generation = m_generation;
    const std::optional<QString> before =
        reset || m_state.entries.isEmpty() ? std::nullopt : std::optional<QString>(callLogEntryId(m_state.entries.last()));
    const bool hadEntries = !m_state.entries.isEmpty();
    m_state.loading = true;
    m_state.loadMoreFailed = false;
    if (reset) {
        m_state.error = nullptr;
    }
    emit changed();

    QList<CallLogEntry> page;
    std::exception_ptr failure;
    try {
        // If the owner is gone, LifetimeEnded leaves at once, before any member is touched.
        page = co_await m_lifetime.guard(m_fetch(m_state.missedOnly, before));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logFailure(QStringLiteral("calls: history not loaded"), failure);
    }
    // loading stays as it is here: it now belongs to the newer reset.
    if (generation != m_generation) {
        co_return;
    }
    m_state.loading = false;
    if (failure) {
        if (!reset) {
            m_state.loadMoreFailed = true;
        } else if (!hadEntries) {
            m_state.error = failure;
        }
        emit changed();
        if (reset && hadEntries) {
            emit refreshFailed(failure);
        }
        co_return;
    }
    // 49 entries end the list; exactly 50 allow one more request, which may return none.
    m_state.hasMore = page.size() >= kPageSize;
    if (reset) {
        m_state.entries = std::move(page);
    } else {
        m_state.entries.append(std::move(page));
    }
    emit changed();
}

QCoro::Task<> CallHistoryPaging::setMissedOnly(bool missedOnly) {
    if (missedOnly == m_state.missedOnly) {
        co_return;
    }
    m_state.missedOnly = missedOnly;
    // Emptying first makes hadEntries false in the reset, so a failed load lands in error and not
    // in refreshFailed().
    m_state.entries.clear();
    m_state.hasMore = false;
    emit changed();
    co_await loadHistory(true);
}

} // namespace ravolin
