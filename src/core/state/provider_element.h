#pragma once

#include "core/state/keep_alive_link.h"
#include "core/state/retry_policy.h"
#include "core/state/same_value.h"
#include "core/state/subscription.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ravolin {

class Ref;

namespace detail {
class ElementBase;
// Lets only elements make Refs.
class RefKey {
    friend class ElementBase;
    RefKey() = default;
};
} // namespace detail

// Called when a listened provider's build fails.
using ErrorListener = std::function<void(const std::exception_ptr& error)>;

namespace detail {

class ContainerCore;
class ElementBase;
class FamilyTableBase;

// What happened to a provider, as its dependents see it.
enum class Change {
    // Its value changed.
    Value,
    // An asynchronous provider started a build whose outcome its earlier awaiters do not share.
    NewFuture,
};

// How a dependent uses a provider it depends on, which decides the changes it hears of
// (a select adds a Selection to the link instead).
enum class EdgeKind { Watch, Future };

// The test of a select edge: whether the selected part of the source's new value differs
// from the part the dependent was built with.
class Selection {
public:
    virtual ~Selection() = default;
    virtual bool changed(ElementBase& source) = 0;

    // The selection made after this one on the same link: a link keeps a short list.
    std::unique_ptr<Selection> next;
};

// A dependent's link to one source it read, with how its latest build used it and which
// versions of the source that build saw. Small (a power of two), as a dependent walks its
// links at every check.
struct SourceLink {
    ElementBase* source = nullptr;
    // Where the source lists the dependent among its dependents.
    std::uint32_t slot = 0;
    // The build that last used it, counted modulo 2^16: a link the next build does not use
    // again is let go, so no link is older than the build before.
    std::uint16_t build = 0;
    bool watch = false;
    bool future = false;
    // The source's versions when that build first read it.
    std::uint32_t version = 0;
    std::uint32_t futureVersion = 0;
    std::unique_ptr<Selection> selections;
};

// One entry of a source's dependents; its dependent is null once that dependent let go,
// until the list is compacted.
struct DependentSlot {
    ElementBase* dependent;
    // Where the dependent keeps its link to the source.
    std::uint32_t link;
};

// The container's side of one Subscription.
struct ListenerBase {
    explicit ListenerBase(ElementBase& element) : owner(&element) {}
    virtual ~ListenerBase() = default;
    ElementBase* owner;
    bool active = true;
};

// The container's side of one KeepAliveLink.
struct KeepAliveState {
    explicit KeepAliveState(ElementBase& element) : owner(&element) {}
    ElementBase* owner;
    bool open = true;
};

// What a definition tells its elements about itself.
struct ProviderInfo {
    const char* name = nullptr;
    bool autoDispose = false;
    // Used by the asynchronous kinds only.
    RetryPolicy retry;
};

// One provider's value in one container and its place in the dependency graph.
//
// Reads pull: every change that no build made (a notifier's new state, an invalidation,
// an asynchronous outcome) moves the container's epoch on, and an element verified at the
// current epoch is up to date without a look at anything else. Any other element is
// checked when read: its sources are brought up to date first, in the order its last build
// read them, and it is rebuilt only if one of them has another version than the one that
// build saw (or it was invalidated). So a dependent is rebuilt at most once per change,
// after all of its inputs, and never sees a mix of old and new inputs; and a change costs
// nothing in the parts of the graph that nobody reads.
//
// Changes push only towards listeners: an element is observed while it has listeners or
// observed dependents, and a change walks only the observed elements below it, queueing
// those with listeners to be brought up to date on the next turn. So an element observed
// since it was verified, and reached by no change since, is up to date without a look at
// its sources, however many it has.
//
// A build's links to its sources outlive the build: the next build renews those it reads
// again and lets go of the others once it has ended, so an invalidation never drops (and
// disposes) an auto-dispose input that the next build reads again.
class ElementBase : public std::enable_shared_from_this<ElementBase> {
public:
    ElementBase(ContainerCore& core, ProviderInfo info)
        : m_core(&core), m_autoDispose(info.autoDispose), m_info(std::move(info)) {}
    virtual ~ElementBase() = default;
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    // The provider's name for messages.
    QString name() const;
    ContainerCore& core() const { return *m_core; }
    const ProviderInfo& info() const { return m_info; }
    bool isAutoDispose() const { return m_autoDispose; }
    bool isDisposed() const { return m_disposed; }
    bool isBuilding() const { return m_building; }
    // The provider or family this element belongs to; for a family member, key() points
    // at its argument.
    const void* origin() const { return m_origin; }
    const void* key() const { return m_key; }
    // Anything that keeps an auto-dispose provider alive: dependents, listeners, open links.
    bool isWatched() const {
        return liveDependents() > 0 || m_listenerCount > 0 || (m_extras && m_extras->openKeepAlive > 0);
    }

    // Rebuilds this value if it, or anything it depends on, changed since it was last
    // verified. Fails with StateError when this provider is being built already (a
    // dependency cycle) or is disposed.
    inline void ensureFresh();
    // Ends the current build at once (disposers run) and rebuilds on demand.
    void invalidate();
    // Ends the current build for good.
    void dispose();

    // The source the running build is likely to read next: the one the build before read
    // at the same point. Rebuilds mostly read what they read before, in the same order, so
    // a Ref finds a source here without a lookup in the container.
    ElementBase* expectedSource() const {
        return m_nextLink < m_sources.size() ? m_sources[m_nextLink].source : nullptr;
    }
    // The link to expectedSource(), renewed for the running build; the next one is expected next.
    std::uint32_t renewExpectedLink() {
        const std::uint32_t index = m_nextLink++;
        renew(m_sources[index]);
        return index;
    }
    // The link to source, made on first use, renewed for the running build.
    std::uint32_t renewLinkTo(ElementBase& source);
    // Records how the running build uses the source of a renewed link.
    void useLink(std::uint32_t index, EdgeKind kind) {
        (kind == EdgeKind::Watch ? m_sources[index].watch : m_sources[index].future) = true;
    }
    void addSelection(std::uint32_t index, std::unique_ptr<Selection> selection) {
        std::unique_ptr<Selection>* last = &m_sources[index].selections;
        while (*last) {
            last = &(*last)->next;
        }
        *last = std::move(selection);
    }
    void addDisposer(std::function<void()> disposer) { extras().disposers.push_back(std::move(disposer)); }
    void holdSubscription(Subscription subscription) { extras().subscriptions.push_back(std::move(subscription)); }
    KeepAliveLink keepAlive();
    void closeKeepAlive(KeepAliveState& link);

    // Brings a queued element up to date: ensureFresh, without the check of its sources when
    // its only source told it of a change of the value it watches.
    inline void refreshQueued();

    // The Ref of the current build; a pending rebuild runs first. Fails with StateError
    // once the provider is disposed.
    Ref& currentRef();
    // The Ref of the current build, for a coroutine that outlives the build.
    const std::shared_ptr<Ref>& currentRefHandle() const { return m_refs[m_builds & 1]; }

    virtual void removeListener(ListenerBase& listener) = 0;

protected:
    // Ends the build before, builds again and publishes what changed. at is the epoch the
    // check that asked for it started at; the element counts as verified at it once built.
    virtual void rebuild(std::uint64_t at) = 0;
    // Stops what the ended build left running besides its disposers.
    virtual void releaseExtra() {}
    virtual void onDisposed() {}

    // The steps of a rebuild, in this order.
    inline void releaseBuild();
    inline Ref& beginBuild();
    inline void endBuild();
    // Tells dependents of a change: the element's version moves on, and the observed
    // elements below it are queued. A change that no check of this element made also
    // moves the container's epoch on.
    inline void announce(Change change);
    // announce for a change of value that the element's own build made: the element was
    // not verified at the current epoch (or it would not have been rebuilt), so no epoch moves.
    inline void announceBuilt();
    // The element is up to date as of epoch at, unless something made it stale since.
    inline void markVerified(std::uint64_t at);

    // Whether the element would rebuild if read now: invalidated, or a source changed.
    bool needsRebuild();
    // Ends the current build and builds again at once.
    void rebuildNow();
    void listenerAdded() {
        if (m_listenerCount++ == 0 && m_observedDependents == 0) {
            becameObserved();
        }
    }
    void listenerRemoved();

private:
    friend class ContainerCore;

    void refresh();
    // Fails with StateError: the element is being built (a dependency cycle) or disposed.
    [[noreturn, gnu::noinline]] void failUnusable() const;
    // Inlined into refresh, where nearly every check of a stale dependent runs it.
    [[gnu::always_inline]] bool sourcesChanged();
    bool linkChanged(std::size_t index);
    bool selectionsChanged(std::size_t index);
    void endCurrentBuild();
    inline void endRef();
    // Ends the build of an element that has disposers, subscriptions or keep-alive links.
    void releaseBuildWithExtras();
    void runDisposers();
    void releaseHolds();
    void markDirty();
    // valueChanged: this element's value changed, so what watches it as its only source
    // rebuilds when flushed, without a check.
    void pushDependents(bool valueChanged = false);
    void pushStale();
    // One test of both counts (a listener count is never negative): every check and push asks.
    bool isObserved() const { return (static_cast<std::uint32_t>(m_listenerCount) | m_observedDependents) != 0; }
    void becameObserved();
    void becameUnobserved();
    void addObservedDependent() {
        if (m_observedDependents++ == 0 && m_listenerCount == 0) {
            becameObserved();
        }
    }
    void removeObservedDependent() {
        if (--m_observedDependents == 0 && m_listenerCount == 0) {
            becameUnobserved();
        }
    }

    // A link the running build reads again: what an earlier build used it for no longer
    // counts, and the versions it saw are the source's current ones.
    void renew(SourceLink& link) {
        const auto build = static_cast<std::uint16_t>(m_builds);
        if (link.build != build) {
            ++m_usedLinks;
            link.build = build;
            link.watch = false;
            link.future = false;
            link.version = link.source->m_version;
            link.futureVersion = link.source->m_futureVersion;
            if (link.selections) {
                link.selections.reset();
            }
        }
    }
    // The link to source, made (and listed among source's dependents) on first use.
    std::uint32_t linkTo(ElementBase& source);
    // Lets go of the links the build that just ended did not use.
    void dropUnusedSources();
    void dropAllSources();
    void letGo(const SourceLink& link);
    void reindexSources();

    std::uint32_t addDependent(ElementBase& dependent, std::uint32_t link);
    void removeDependent(std::uint32_t slot);
    void compactDependents();
    std::size_t liveDependents() const { return m_dependents.size() - m_deadDependents; }

    // Up to this many links are found by a scan; more get an index.
    static constexpr std::size_t kScannedSources = 8;

    // What few builds use, made on first use so that the usual element stays small.
    struct Extras {
        // Where each source's link is, once there are too many links to scan.
        std::unordered_map<const ElementBase*, std::uint32_t> sourceIndex;
        std::vector<std::function<void()>> disposers;
        std::vector<Subscription> subscriptions;
        std::vector<std::shared_ptr<KeepAliveState>> keepAlive;
        int openKeepAlive = 0;
    };
    Extras& extras() {
        if (!m_extras) {
            m_extras = std::make_unique<Extras>();
        }
        return *m_extras;
    }
    bool hasSourceIndex() const { return m_extras && !m_extras->sourceIndex.empty(); }

    // What a check and a rebuild use comes first, so that they touch few cache lines.
    ContainerCore* m_core;
    // The epoch this element was last verified at; 0 while it must be rebuilt.
    std::uint64_t m_verifiedAt = 0;
    // Move on with each change of the value, and of the outcome awaiters of an
    // asynchronous provider get.
    std::uint32_t m_version = 0;
    std::uint32_t m_futureVersion = 0;
    // Invalidated (or never built): rebuilds when next checked.
    bool m_dirty = true;
    bool m_building = false;
    bool m_disposed = false;
    // A change was pushed through this element since it was last verified: what it
    // observes below has been queued already.
    bool m_pushed = false;
    // Since it was last verified, its only source, which it watches, pushed a change of its
    // value to it: it rebuilds when flushed, as a check would find.
    bool m_soleSourceChanged = false;
    // Observed without a break since it was last verified: every change below it since
    // then was pushed through it.
    bool m_observedSinceVerified = false;
    bool m_flushQueued = false;
    bool m_disposalQueued = false;
    bool m_autoDispose = false;
    int m_listenerCount = 0;
    // Dependents that are observed, through which a change must be pushed.
    std::uint32_t m_observedDependents = 0;
    // Where the running build's next link is expected, and how many links it used so far.
    std::uint32_t m_nextLink = 0;
    std::uint32_t m_usedLinks = 0;
    // Counts builds, to tell the links the current build used.
    std::uint32_t m_builds = 0;
    // The Ref of the current build; null between the end of a build and the next one.
    Ref* m_ref = nullptr;
    std::vector<SourceLink> m_sources;
    std::vector<DependentSlot> m_dependents;
    std::uint32_t m_deadDependents = 0;
    // Where the container keeps this element: its provider or family, its key, and the
    // family table if any.
    const void* m_origin = nullptr;
    const void* m_key = nullptr;
    // The Refs of this build and of the one before, by the parity of the build: an ended
    // one is kept until the build after its own ends.
    std::shared_ptr<Ref> m_refs[2];
    std::unique_ptr<Extras> m_extras;
    // The element whose build was running when this one's started (the build stack).
    const ElementBase* m_builtFrom = nullptr;
    FamilyTableBase* m_table = nullptr;
    // Creation order in the container.
    std::uint64_t m_order = 0;
    ProviderInfo m_info;
};

// An element whose published state is a V: the value of a plain provider, the state of a
// notifier, the AsyncValue of an asynchronous provider.
//
// Listeners hear of changes in the order they happened: a change made by a listener while
// the others still hear of an earlier one reaches everyone once that earlier one has.
template <typename V>
class StateElement : public ElementBase {
public:
    using ChangeListener = std::function<void(const std::optional<V>& previous, const V& next)>;

    using ElementBase::ElementBase;

    bool hasValue() const { return m_value.has_value() && !m_error; }
    const std::exception_ptr& error() const { return m_error; }

    // The current value; rethrows the failure of the build.
    const V& value() const {
        if (m_error || !m_value) [[unlikely]] {
            failValue();
        }
        return *m_value;
    }

    // Publishes next unless it equals the current value.
    [[gnu::always_inline]] void setValue(V next) {
        if (holds(next)) {
            return;
        }
        changed(replaceValue(std::move(next)));
    }

    void setError(std::exception_ptr error) {
        if (m_error == error) {
            return;
        }
        changed(replaceWithError(std::move(error)));
    }

    // The caller has made sure the value is fresh.
    Subscription addListener(ChangeListener onChange, ErrorListener onError, bool fireImmediately) {
        auto listener = std::make_shared<Listener>(*this, std::move(onChange), std::move(onError));
        m_listeners.push_back(listener);
        listenerAdded();
        if (fireImmediately) {
            call(*listener, std::nullopt, m_value, m_error);
        }
        return Subscription(listener);
    }

    void removeListener(ListenerBase& listener) override {
        if (!listener.active) {
            return;
        }
        listener.active = false;
        ++m_inactiveListeners;
        if (!m_delivery) {
            dropInactiveListeners();
        }
        listenerRemoved();
    }

protected:
    // Publishes the value a build returned, once the build has ended, unless it equals the
    // current one; the element then counts as verified at epoch at.
    [[gnu::always_inline]] void publishBuilt(std::uint64_t at, V next) {
        // Mostly a value follows a value: one look at the failure serves both steps.
        if (!m_error && m_value) [[likely]] {
            if (sameValue(*m_value, next)) {
                this->markVerified(at);
                return;
            }
            freezeDelivery();
            std::optional<V> previous = std::move(m_value);
            m_value.emplace(std::move(next));
            publishBuiltChange(at, std::move(previous));
            return;
        }
        publishBuiltChange(at, replaceValue(std::move(next)));
    }

    // Publishes the failure of a build, once it has ended.
    void publishBuiltError(std::uint64_t at, std::exception_ptr error) {
        publishBuiltChange(at, replaceWithError(std::move(error)));
    }

    // Publishes what the build that just ended set with setValue or setError.
    void publishStaged(std::uint64_t at) {
        if (!m_staged) {
            this->markVerified(at);
            return;
        }
        m_staged = false;
        std::optional<V> previous = std::exchange(m_stagedPrevious, std::nullopt);
        if (!m_error && previous && m_value && sameValue(*previous, *m_value)) {
            this->markVerified(at);
            return;
        }
        publishBuiltChange(at, std::move(previous));
    }

    void onDisposed() override {
        for (const auto& listener : m_listeners) {
            listener->active = false;
        }
        m_inactiveListeners = m_listeners.size();
        // A running delivery holds the listeners it is calling; it drops them when it ends.
        if (!m_delivery) {
            dropInactiveListeners();
        }
        m_queued.clear();
    }

private:
    struct Listener final : ListenerBase {
        Listener(ElementBase& element, ChangeListener change, ErrorListener error)
            : ListenerBase(element), onChange(std::move(change)), onError(std::move(error)) {}
        ChangeListener onChange;
        ErrorListener onError;
    };

    // One change as its listeners hear of it.
    struct Notification {
        std::optional<V> previous;
        std::optional<V> next;
        std::exception_ptr error;
    };

    // The change being delivered to the listeners. Once a listener changes the value, the
    // rest hear of the state it had (a copy), not of the newer one.
    struct Delivery {
        Delivery(const std::optional<V>* value, const std::exception_ptr* failure, bool keptAsItIs = false)
            : next(value), error(failure), frozen(keptAsItIs) {}
        const std::optional<V>* next;
        const std::exception_ptr* error;
        std::optional<V> frozenNext;
        std::exception_ptr frozenError;
        bool frozen = false;
    };

    // Whether next is the value already published.
    [[gnu::always_inline]] bool holds(const V& next) const {
        return !m_error && m_value && sameValue(*m_value, next);
    }

    // Puts next in place of the value or failure; answers the value before, for listeners.
    [[gnu::always_inline]] std::optional<V> replaceValue(V next) {
        freezeDelivery();
        std::optional<V> previous = takeValue();
        m_value.emplace(std::move(next));
        return previous;
    }

    std::optional<V> replaceWithError(std::exception_ptr error) {
        freezeDelivery();
        std::optional<V> previous = takeValue();
        m_value.reset();
        m_error = std::move(error);
        return previous;
    }

    // The value before a change (none after a failure), which the change replaces.
    [[gnu::always_inline]] std::optional<V> takeValue() {
        std::optional<V> previous;
        if (!m_error) {
            previous = std::move(m_value);
        } else {
            m_error = nullptr;
        }
        return previous;
    }

    // A change inside a build is published when the build ends, so that nobody reads
    // this provider while it is still being built; previous is then the value before the build.
    [[gnu::always_inline]] void changed(std::optional<V> previous) {
        if (isBuilding()) {
            if (!m_staged) {
                m_staged = true;
                m_stagedPrevious = std::move(previous);
            }
            return;
        }
        publishNow(std::move(previous));
    }

    // Out of line, as are the rare paths below: the inlined change and rebuild paths stay short.
    [[gnu::noinline]] void publishNow(std::optional<V> previous) {
        this->announce(Change::Value);
        deliverChange(std::move(previous));
    }

    // A change made by a build: dependents hear of it before the element counts as
    // verified, so that it moves no epoch on; listeners after, so that they may read it.
    [[gnu::always_inline]] void publishBuiltChange(std::uint64_t at, std::optional<V> previous) {
        this->announceBuilt();
        this->markVerified(at);
        deliverChange(std::move(previous));
    }

    [[noreturn, gnu::noinline]] void failValue() const {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        throw StateError(name() + QStringLiteral(" has no value yet"));
    }

    // Dependents are told first, so a listener that reads one of them gets it rebuilt.
    [[gnu::always_inline]] void deliverChange(std::optional<V> previous) {
        if (m_delivery) [[unlikely]] {
            queueNotification(std::move(previous));
            return;
        }
        if (m_listeners.empty()) {
            return;
        }
        if (m_listeners.size() == 1) {
            deliverToSole(previous);
            return;
        }
        Delivery delivery{&m_value, &m_error};
        m_delivery = &delivery;
        deliver(previous, delivery);
        endDelivery();
    }

    // A change made while a delivery runs: heard once that delivery has ended.
    [[gnu::noinline]] void queueNotification(std::optional<V> previous) {
        m_queued.push_back(Notification{std::move(previous), copyOf(m_value), m_error});
    }

    // The usual case of one listener: nobody hears after it, so a change it makes needs no
    // frozen copy of this one, only to be queued until it returns.
    [[gnu::always_inline]] void deliverToSole(const std::optional<V>& previous) {
        Listener& listener = *m_listeners.front();
        if (!listener.active) {
            dropInactiveListeners();
            return;
        }
        m_delivery = &s_nothingToFreeze;
        call(listener, previous, m_value, m_error);
        endDelivery();
    }

    // Delivers what listeners changed meanwhile, then lets go of the listeners closed meanwhile.
    [[gnu::always_inline]] void endDelivery() {
        if (!m_queued.empty()) {
            deliverQueued();
        }
        m_delivery = nullptr;
        dropInactiveListeners();
    }

    // Changes made by listeners during a delivery, in the order they were made.
    [[gnu::noinline]] void deliverQueued() {
        for (std::size_t i = 0; i < m_queued.size(); ++i) {
            Notification queued = std::move(m_queued[i]);
            Delivery nested{&queued.next, &queued.error};
            if constexpr (!std::is_copy_constructible_v<V>) {
                nested = Delivery{&m_value, &m_error};
            }
            // Its own copy already: later changes need not freeze it.
            nested.frozen = true;
            m_delivery = &nested;
            deliver(queued.previous, nested);
        }
        m_queued.clear();
    }

    void dropInactiveListeners() {
        if (m_inactiveListeners > 0) {
            std::erase_if(m_listeners, [](const auto& entry) { return !entry->active; });
            m_inactiveListeners = 0;
        }
    }

    [[gnu::always_inline]] void deliver(const std::optional<V>& previous, const Delivery& delivery) {
        // Listeners added while notifying hear of the next change, not of this one. Nothing
        // drops a listener from the list while a delivery runs, so a plain pointer is safe.
        const std::size_t count = m_listeners.size();
        for (std::size_t i = 0; i < count; ++i) {
            Listener* listener = m_listeners[i].get();
            if (listener->active) {
                call(*listener, previous, *delivery.next, *delivery.error);
            }
        }
    }

    // Called before the value changes: a running delivery keeps what it delivers.
    void freezeDelivery() {
        if constexpr (!std::is_copy_constructible_v<V>) {
            return;
        }
        if (m_delivery && !m_delivery->frozen) {
            m_delivery->frozen = true;
            m_delivery->frozenNext = copyOf(m_value);
            m_delivery->frozenError = m_error;
            m_delivery->next = &m_delivery->frozenNext;
            m_delivery->error = &m_delivery->frozenError;
        }
    }

    // A value that cannot be copied is delivered as it is when each listener hears.
    static std::optional<V> copyOf(const std::optional<V>& value) {
        if constexpr (std::is_copy_constructible_v<V>) {
            return value;
        } else {
            return std::nullopt;
        }
    }

    [[gnu::always_inline]] void call(Listener& listener, const std::optional<V>& previous, const std::optional<V>& next,
              const std::exception_ptr& error) {
        try {
            if (error) {
                if (listener.onError) {
                    listener.onError(error);
                }
            } else if (next && listener.onChange) {
                listener.onChange(previous, *next);
            }
        } catch (...) {
            logFailure(QStringLiteral("state: listener failed"), std::current_exception());
        }
    }

    // The delivery to a sole listener: nothing to freeze, a running delivery all the same.
    // A member of the class, so that reaching it takes no check of a local static.
    static inline Delivery s_nothingToFreeze{nullptr, nullptr, true};

    std::optional<V> m_value;
    std::exception_ptr m_error;
    // A change made during the build, published when the build ends.
    bool m_staged = false;
    std::optional<V> m_stagedPrevious;
    std::vector<std::shared_ptr<Listener>> m_listeners;
    // The delivery running, if any, and the changes made while it runs.
    Delivery* m_delivery = nullptr;
    std::vector<Notification> m_queued;
    // Listeners closed but still in the list.
    std::size_t m_inactiveListeners = 0;
};

// A state element whose build publishes through setValue and setError (a notifier's, an
// asynchronous or a stream provider's): a change made while the build runs is staged and
// published once it has ended.
template <typename V>
class StagedBuildElement : public StateElement<V> {
public:
    using StateElement<V>::StateElement;

protected:
    // Computes the value and hands it to the element (never throws: a failure becomes
    // the value's error).
    virtual void performBuild(Ref& ref) = 0;
    // Announces what else the build changed, before the element counts as verified.
    virtual void announceBuild() {}

private:
    void rebuild(std::uint64_t at) override {
        this->releaseBuild();
        this->releaseExtra();
        Ref& ref = this->beginBuild();
        try {
            performBuild(ref);
        } catch (...) {
            this->endBuild();
            throw;
        }
        this->endBuild();
        announceBuild();
        this->publishStaged(at);
    }
};

} // namespace detail
} // namespace ravolin
