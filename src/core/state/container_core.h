#pragma once

#include "core/async/timer_factory.h"
#include "core/async/ui_thread.h"
#include "core/state/override.h"
#include "core/state/provider_element.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ravolin {

class ProviderContainer;

namespace detail {

// The container, its Refs and its consumers belong to the UI thread (checked in debug builds).
inline void assertStateThread() {
#ifndef QT_NO_DEBUG
    assertUiThread("provider container");
#endif
}

// The members of one family in one container, by argument.
class FamilyTableBase {
public:
    virtual ~FamilyTableBase() = default;
    // key points at the argument kept in this table.
    virtual void erase(const void* key) = 0;
    virtual void collect(std::vector<std::shared_ptr<ElementBase>>& into) const = 0;
};

template <typename Arg>
class FamilyTable final : public FamilyTableBase {
public:
    ElementBase* find(const Arg& arg) const {
        auto found = m_members.find(arg);
        return found == m_members.end() ? nullptr : found->second.get();
    }

    // Answers where the argument is kept, for erase().
    const void* insert(const Arg& arg, std::shared_ptr<ElementBase> element) {
        return &m_members.emplace(arg, std::move(element)).first->first;
    }

    void erase(const void* key) override {
        // A copy: the stored argument dies with its entry.
        const Arg arg = *static_cast<const Arg*>(key);
        m_members.erase(arg);
    }

    void collect(std::vector<std::shared_ptr<ElementBase>>& into) const override {
        for (const auto& [arg, element] : m_members) {
            into.push_back(element);
        }
    }

private:
    std::unordered_map<Arg, std::shared_ptr<ElementBase>> m_members;
};

// The state of one ProviderContainer: its elements, overrides and the queues of pending
// updates and disposal checks. Shared so that queued work can tell it is gone.
class ContainerCore : public std::enable_shared_from_this<ContainerCore> {
public:
    ContainerCore(ProviderContainer& owner, const std::vector<Override>& overrides);
    ContainerCore(const ContainerCore&) = delete;
    ContainerCore& operator=(const ContainerCore&) = delete;

    ProviderContainer& owner() const { return *m_owner; }

    ElementBase* find(const void* provider) const {
        auto found = m_elements.find(provider);
        return found == m_elements.end() ? nullptr : found->second.get();
    }

    template <typename Element, typename Build>
    Element& create(const void* provider, ProviderInfo info, std::shared_ptr<const Build> build) {
        checkOpen(info);
        auto element = std::make_shared<Element>(*this, info, std::move(build));
        Element& created = *element;
        created.m_origin = provider;
        created.m_key = provider;
        m_elements.emplace(provider, std::move(element));
        start(created);
        return created;
    }

    template <typename Arg>
    FamilyTable<Arg>* findFamily(const void* family) const {
        if (family == m_lastFamily) {
            return static_cast<FamilyTable<Arg>*>(m_lastTable);
        }
        auto found = m_families.find(family);
        return found == m_families.end() ? nullptr : static_cast<FamilyTable<Arg>*>(found->second.get());
    }

    template <typename Arg>
    FamilyTable<Arg>& family(const void* family) {
        if (family == m_lastFamily) {
            return static_cast<FamilyTable<Arg>&>(*m_lastTable);
        }
        auto& table = m_families[family];
        if (!table) {
            table = std::make_unique<FamilyTable<Arg>>();
        }
        m_lastFamily = family;
        m_lastTable = table.get();
        return static_cast<FamilyTable<Arg>&>(*table);
    }

    template <typename Element, typename Arg, typename Build>
    Element& createMember(const void* family, FamilyTable<Arg>& table, const Arg& arg, ProviderInfo info,
                          std::shared_ptr<const Build> build) {
        checkOpen(info);
        auto element = std::make_shared<Element>(*this, info, std::move(build));
        Element& created = *element;
        created.m_origin = family;
        created.m_table = &table;
        created.m_key = table.insert(arg, std::move(element));
        start(created);
        return created;
    }

    void invalidateFamily(const void* family);

    // The replacement build for a provider or family, or null.
    const std::shared_ptr<const void>* overrideFor(const void* origin) const {
        auto found = m_overrides.find(origin);
        return found == m_overrides.end() ? nullptr : &found->second;
    }

    // The count of changes that no build made: an element verified at the current epoch
    // is up to date.
    std::uint64_t epoch() const { return m_epoch; }
    void advanceEpoch() { ++m_epoch; }

    // Queues element to be brought up to date on the next turn if it has listeners.
    [[gnu::always_inline]] void scheduleFlush(ElementBase& element) {
        if (element.m_listenerCount == 0 || element.m_flushQueued || m_disposing) {
            return;
        }
        queueFlush(element);
    }
    // Queues a check, after the current event, of whether an auto-dispose element is unused.
    void scheduleDisposalCheck(ElementBase& element) {
        if (element.isAutoDispose()) {
            queueDisposalCheck(element);
        }
    }
    // A timer of the container's timer factory (timerFactoryProvider).
    std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay, std::function<void()> callback);

    // The build stack, to name the providers of a dependency cycle.
    void enterBuild(ElementBase& element) {
        element.m_builtFrom = m_buildTop;
        m_buildTop = &element;
    }
    void leaveBuild(const ElementBase& element) { m_buildTop = element.m_builtFrom; }
    QString cycleMessage(const ElementBase& element) const;

    // Disposes every element, dependents before what they depend on.
    void disposeAll();

private:
    void checkOpen(const ProviderInfo& info) const;
    void start(ElementBase& element);
    void remove(ElementBase& element);
    [[gnu::always_inline]] void queueFlush(ElementBase& element) {
        element.m_flushQueued = true;
        m_flushQueue.push_back(&element);
        if (!m_flushScheduled) {
            postOnce(m_flushScheduled, &ContainerCore::flush);
        }
    }
    void queueDisposalCheck(ElementBase& element);
    void flush();
    void runDisposalChecks();
    void disposeWithDependents(ElementBase& element);
    // Runs run on a later turn, once however often it is asked for until run clears scheduled.
    void postOnce(bool& scheduled, void (ContainerCore::*run)());

    ProviderContainer* m_owner;
    std::unordered_map<const void*, std::shared_ptr<ElementBase>> m_elements;
    std::unordered_map<const void*, std::unique_ptr<FamilyTableBase>> m_families;
    // The family whose table was looked up last: reads of one family's members mostly come
    // in runs. Tables live as long as the container's families.
    const void* m_lastFamily = nullptr;
    FamilyTableBase* m_lastTable = nullptr;
    std::unordered_map<const void*, std::shared_ptr<const void>> m_overrides;
    std::uint64_t m_created = 0;
    // Starts above 0, the epoch of elements that must be rebuilt.
    std::uint64_t m_epoch = 1;
    // Not owned: an element removed while queued or while a flush runs is kept in m_retired
    // until no flush can reach it any more.
    std::vector<ElementBase*> m_flushQueue;
    int m_flushing = 0;
    std::vector<std::shared_ptr<ElementBase>> m_retired;
    std::vector<std::shared_ptr<ElementBase>> m_disposalQueue;
    bool m_flushScheduled = false;
    bool m_disposalScheduled = false;
    bool m_disposing = false;
    // The element whose build runs innermost; the others are found through m_builtFrom.
    const ElementBase* m_buildTop = nullptr;
};

// The steps of a check and a change that reach the container, inline for the hot paths.

inline void ElementBase::ensureFresh() {
    if (m_verifiedAt != m_core->epoch()) [[unlikely]] {
        refresh();
    }
}

[[gnu::always_inline]] inline void ElementBase::announce(Change change) {
    ++(change == Change::Value ? m_version : m_futureVersion);
    // Whatever was verified at this epoch may have read the value before.
    if (m_verifiedAt == m_core->epoch()) {
        m_core->advanceEpoch();
    }
    if (m_observedDependents > 0) {
        pushDependents(change == Change::Value);
    }
}

[[gnu::always_inline]] inline void ElementBase::announceBuilt() {
    ++m_version;
    if (m_observedDependents > 0) {
        pushDependents(true);
    }
}

inline void ElementBase::refreshQueued() {
    const std::uint64_t epoch = m_core->epoch();
    // The source must be up to date already: bringing it up to date could run anything.
    // Only a build changes the links, and each build clears m_soleSourceChanged: the one
    // link that the push found is still the only one.
    if (m_soleSourceChanged && m_verifiedAt != epoch && !m_building &&
        m_sources.front().source->m_verifiedAt == epoch) {
        rebuild(epoch);
        return;
    }
    ensureFresh();
}

[[gnu::always_inline]] inline void ElementBase::markVerified(std::uint64_t at) {
    const bool observed = isObserved();
    m_pushed = false;
    m_soleSourceChanged = false;
    m_observedSinceVerified = observed;
    // Invalidated meanwhile, or a change came while it was brought up to date: what
    // observes it hears of that again.
    if (m_dirty) [[unlikely]] {
        m_verifiedAt = 0;
        if (observed) {
            pushStale();
        }
        return;
    }
    m_verifiedAt = at;
    if (observed && at != m_core->epoch()) [[unlikely]] {
        pushStale();
    }
}

} // namespace detail
} // namespace ravolin
