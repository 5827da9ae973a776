#include "core/state/consumer.h"

#include "core/async/microtask.h"
#include "core/util/log.h"

namespace ravolin {

Consumer::Consumer(ProviderContainer& container, QWidget* owner, std::function<void()> rebuild)
    : m_container(container), m_owner(owner), m_rebuild(std::move(rebuild)) {
    if (owner) {
        // Covers a consumer that is not a member of its widget and outlives it.
        m_ownerDestroyed = QObject::connect(owner, &QObject::destroyed, [this] { close(); });
    }
}

Consumer::~Consumer() {
    QObject::disconnect(m_ownerDestroyed);
    close();
}

void Consumer::close() {
    m_rebuild = nullptr;
    m_scheduled = false;
    // Closing can run app code (disposers of providers let go): work on a moved-out list.
    auto entries = std::exchange(m_entries, {});
    entries.clear();
}

void Consumer::rebuildNow() {
    detail::assertStateThread();
    if (!m_rebuild) {
        return;
    }
    m_scheduled = false;
    for (Entry& entry : m_entries) {
        entry.slot->renewed = false;
    }
    m_rebuilding = true;
    try {
        m_rebuild();
    } catch (...) {
        // What the failed rebuild did not reach stays subscribed, so a change retries it.
        m_rebuilding = false;
        for (Entry& entry : m_entries) {
            entry.slot->renewed = true;
        }
        logFailure(QStringLiteral("state: rebuild failed"), std::current_exception());
        return;
    }
    m_rebuilding = false;
    std::vector<Entry> kept;
    std::vector<Entry> unused;
    for (Entry& entry : m_entries) {
        (entry.slot->renewed || entry.slot->manual ? kept : unused).push_back(std::move(entry));
    }
    m_entries = std::move(kept);
    // Closed last: closing can run app code (disposers of providers let go).
    unused.clear();
}

Consumer::Entry* Consumer::findEntry(const detail::ElementBase& element, Use use, bool anyRenewed) {
    if (!m_rebuilding && !anyRenewed) {
        return nullptr;
    }
    for (Entry& entry : m_entries) {
        if (entry.element == &element && entry.use == use &&
            (anyRenewed || (!entry.slot->renewed && !entry.slot->manual))) {
            return &entry;
        }
    }
    return nullptr;
}

Consumer::Entry& Consumer::addEntry(const detail::ElementBase& element, Use use, std::shared_ptr<Slot> slot) {
    slot->renewed = true;
    slot->manual = !m_rebuilding;
    m_entries.push_back(Entry{&element, use, std::move(slot), Subscription()});
    return m_entries.back();
}

void Consumer::changed(const Slot& slot) {
    // During a rebuild, a change of something not yet read again needs no new rebuild:
    // the running one reads the new value, or lets it go.
    if (m_rebuilding && !slot.renewed) {
        return;
    }
    requestRebuild();
}

void Consumer::requestRebuild() {
    detail::assertStateThread();
    if (m_scheduled || !m_rebuild) {
        return;
    }
    m_scheduled = true;
    postMicrotask([this, gone = m_lifetime.token()] {
        if (gone.isCancelled() || !m_scheduled || !m_owner) {
            return;
        }
        rebuildNow();
    });
}

} // namespace ravolin
