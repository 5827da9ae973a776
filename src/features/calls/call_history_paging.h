#pragma once

#include "core/async/lifetime.h"
#include "features/calls/call_log_entry.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <exception>
#include <functional>
#include <optional>

namespace ravolin {

// The call history as the calls tab pages through it: the first page of all calls or of
// the missed ones, then, while the list is scrolled, the page before its last entry.
// Every reset raises a generation, and a page is taken only while its generation is the
// newest: an older reset's page and a next page that was on its way when a reset started
// are dropped. A page that arrives after the owner went is dropped with it.
class CallHistoryPaging final : public QObject {
    Q_OBJECT
public:
    // A page this long, or longer, may have more after it; the server decides the length.
    static constexpr qsizetype kPageSize = 50;

    struct State {
        bool missedOnly = false;
        QList<CallLogEntry> entries;
        bool loading = false;
        bool hasMore = false;
        // The failure of the first page, shown while no entry is.
        std::exception_ptr error;
        // The next page failed; only a retry asks for it again.
        bool loadMoreFailed = false;
    };

    using Fetch = std::function<QCoro::Task<QList<CallLogEntry>>(bool missedOnly, std::optional<QString> before)>;

    explicit CallHistoryPaging(Fetch fetch);

    const State& state() const { return m_state; }

    // The first page again (reset), or the next one: only while none loads, more may
    // follow and the last next page did not fail, unless retry asks again.
    QCoro::Task<> loadHistory(bool reset, bool retry = false);
    // Lists only the missed calls, or all: for a change, the list empties and the first
    // page of the choice loads.
    QCoro::Task<> setMissedOnly(bool missedOnly);

signals:
    void changed();
    // A reset failed while entries were shown: they stay, and the failure is told here.
    void refreshFailed(const std::exception_ptr& failure);

private:
    Fetch m_fetch;
    State m_state;
    int m_generation = 0;
    Lifetime m_lifetime;
};

} // namespace ravolin
