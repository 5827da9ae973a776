/*
 * Keeps timers in a map ordered by due time and fires them as a test advances the clock. A map
 * entry and the timer handed to the caller share one Entry, so cancelling only clears its flag and
 * advance() drops the entry when its time comes.
 */
#include "support/fake_time.h"

#include "core/async/microtask.h"

namespace ravolin::test {

struct FakeTime::Entry {
    std::function<void()> callback;
    qint64 intervalMs = 0;
    bool periodic = false;
    bool active = true;
};

class FakeTime::FakeTimer final : public Timer {
public:
    explicit FakeTimer(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
    // Destroying the handle cancels the timer, so a caller must keep it for as long as the
    // callback is wanted.
    ~FakeTimer() override { cancel(); }
    void cancel() override { m_entry->active = false; }
    bool isActive() const override { return m_entry->active; }

private:
    std::shared_ptr<Entry> m_entry;
};

FakeTime::FakeTime(QDateTime start)
    : m_now(std::move(start)), m_due(std::make_shared<std::multimap<qint64, std::shared_ptr<Entry>>>()) {}

FakeTime::~FakeTime() = default;

std::unique_ptr<Timer> FakeTime::start(std::chrono::milliseconds delay, std::function<void()> callback) {
    auto entry = std::make_shared<Entry>(Entry{std::move(callback), delay.count(), false, true});
    m_due->emplace(m_elapsedMs + std::max<qint64>(0, delay.count()), entry);
    return std::make_unique<FakeTimer>(entry);
}

std::unique_ptr<Timer> FakeTime::startPeriodic(std::chrono::milliseconds interval, std::function<void()> callback) {
    // At least 1 ms: with an interval of 0 the timer would be queued again at the same moment and
    // advance() would never end.
    auto entry = std::make_shared<Entry>(Entry{std::move(callback), std::max<qint64>(1, interval.count()), true, true});
    m_due->emplace(m_elapsedMs + entry->intervalMs, entry);
    return std::make_unique<FakeTimer>(entry);
}

void FakeTime::advance(std::chrono::milliseconds by) {
    const qint64 target = m_elapsedMs + by.count();
    // Work already pending may start timers that fall due within this advance, so it runs first.
    settle();
    while (!m_due->empty() && m_due->begin()->first <= target) {
        auto [at, entry] = *m_due->begin();
        m_due->erase(m_due->begin());
        if (!entry->active) {
            continue;
        }
        m_now = m_now.addMSecs(at - m_elapsedMs);
        m_elapsedMs = at;
        if (entry->periodic) {
            // Queued again before the callback runs, so the callback can cancel it. With an
            // interval of 10, advance(25ms) from 0 fires at 10 and 20, leaves the next at 30 and
            // ends with the clock at 25.
            m_due->emplace(at + entry->intervalMs, entry);
        } else {
            entry->active = false;
        }
        entry->callback();
        settle();
    }
    m_now = m_now.addMSecs(target - m_elapsedMs);
    m_elapsedMs = target;
    settle();
}

void FakeTime::settle() {
    drainMicrotasks();
}

int FakeTime::activeTimers() const {
    int count = 0;
    for (const auto& [at, entry] : *m_due) {
        count += entry->active ? 1 : 0;
    }
    return count;
}

} // namespace ravolin::test
