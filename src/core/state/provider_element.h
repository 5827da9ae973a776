#pragma once

#include "core/state/keep_alive_link.h"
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
#include <utility>
#include <vector>

namespace ravolin {

class Ref;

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

// How a dependent uses a provider it depends on, which decides the changes it hears of.
enum class EdgeKind { Watch, Select, Future };

// The test of a select edge: whether the selected part of the source's new value differs
// from the part the dependent was built with.
class Selection {
public:
    virtual ~Selection() = default;
    virtual bool changed(ElementBase& source) = 0;
};

struct Dependency {
    ElementBase* source;
    EdgeKind kind;
    std::unique_ptr<Selection> selection;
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
};

// One provider's value in one container and its place in the dependency graph.
//
// Changes propagate in two steps: a change marks direct dependents dirty and everything
// further down as "check", then values are rebuilt on demand, each pulling what it
// depends on first. So a dependent is rebuilt at most once per change, after all of its
// inputs, and never sees a mix of old and new inputs. Elements with listeners are pulled
// by the container on the next turn, so their listeners hear of every change.
class ElementBase : public std::enable_shared_from_this<ElementBase> {
public:
    ElementBase(ContainerCore& core, ProviderInfo info) : m_core(&core), m_info(info) {}
    virtual ~ElementBase() = default;
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    // The provider's name for messages.
    QString name() const;
    ContainerCore& core() const { return *m_core; }
    bool isAutoDispose() const { return m_info.autoDispose; }
    bool isDisposed() const { return m_disposed; }
    bool isBuilding() const { return m_building; }
    // Anything that keeps an auto-dispose provider alive: dependents, listeners, open links.
    bool isWatched() const { return !m_dependents.empty() || m_listenerCount > 0 || m_openKeepAlive > 0; }

    // Rebuilds this value if it, or anything it depends on, changed since its last build.
    // Fails with StateError when this provider is being built already: a dependency cycle.
    void ensureFresh() {
        if (m_freshness != Freshness::Clean || m_building || m_disposed) {
            refresh();
        }
    }
    // Ends the current build at once (disposers run) and rebuilds on demand.
    void invalidate();
    // Ends the current build for good.
    void dispose();

    // Called by the Ref of the current build.
    void addDependency(ElementBase& source, EdgeKind kind, std::unique_ptr<Selection> selection);
    void addDisposer(std::function<void()> disposer) { m_disposers.push_back(std::move(disposer)); }
    void holdSubscription(Subscription subscription) { m_subscriptions.push_back(std::move(subscription)); }
    KeepAliveLink keepAlive();
    void closeKeepAlive(KeepAliveState& link);

    // The Ref of the current build; a pending rebuild runs first. Fails with StateError
    // once the provider is disposed.
    Ref& currentRef();
    const std::shared_ptr<Ref>& currentRefHandle() const { return m_ref; }

    virtual void removeListener(ListenerBase& listener) = 0;

protected:
    // Computes the value and hands it to the element (never throws: a failure becomes
    // the value's error).
    virtual void performBuild(Ref& ref) = 0;
    // Publishes what the build changed, once the build has ended.
    virtual void afterBuild() {}
    // Stops what the ended build left running besides its disposers.
    virtual void releaseExtra() {}
    virtual void onDisposed() {}

    // Ends the current build and builds again at once.
    void rebuildNow();
    bool isStale() const { return m_freshness != Freshness::Clean; }
    void notifyDependents(Change change);
    void listenerAdded() { ++m_listenerCount; }
    void listenerRemoved();

private:
    friend class ContainerCore;
    enum class Freshness { Clean, Check, Dirty };

    void refresh();
    void build();
    void releaseBuild();
    void markDirty();
    void markDependentsStale();
    void sourceChanged(ElementBase& source, Change change);
    void removeDependent(ElementBase& dependent);

    ContainerCore* m_core;
    ProviderInfo m_info;
    Freshness m_freshness = Freshness::Clean;
    bool m_building = false;
    // Bringing its dependencies up to date, after which it rebuilds itself if it must.
    bool m_checking = false;
    bool m_disposed = false;
    bool m_flushQueued = false;
    bool m_disposalQueued = false;
    // Creation order in the container.
    std::uint64_t m_order = 0;
    // The Ref of the current build; null between the end of a build and the next one.
    std::shared_ptr<Ref> m_ref;
    // An ended build's Ref that nothing else holds, for the next build to reuse.
    std::shared_ptr<Ref> m_spareRef;
    std::vector<Dependency> m_dependencies;
    // Each dependent once, however many edges it has to this element.
    std::vector<ElementBase*> m_dependents;
    std::vector<std::function<void()>> m_disposers;
    std::vector<Subscription> m_subscriptions;
    std::vector<std::shared_ptr<KeepAliveState>> m_keepAlive;
    int m_listenerCount = 0;
    int m_openKeepAlive = 0;
    // Where the container keeps this element: its key, and the family table if any.
    const void* m_key = nullptr;
    FamilyTableBase* m_table = nullptr;
};

// An element whose published state is a V: the value of a plain provider, the state of a
// notifier, the AsyncValue of an asynchronous provider.
template <typename V>
class StateElement : public ElementBase {
public:
    using ChangeListener = std::function<void(const std::optional<V>& previous, const V& next)>;

    using ElementBase::ElementBase;

    bool hasValue() const { return m_value.has_value() && !m_error; }
    const std::exception_ptr& error() const { return m_error; }

    // The current value; rethrows the failure of the build.
    const V& value() const {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        if (!m_value) {
            throw StateError(name() + QStringLiteral(" has no value yet"));
        }
        return *m_value;
    }

    // Publishes next unless it equals the current value.
    void setValue(V next) {
        if (!m_error && m_value && sameValue(*m_value, next)) {
            return;
        }
        std::optional<V> previous;
        if (!m_error) {
            previous = std::move(m_value);
        }
        m_value.emplace(std::move(next));
        m_error = nullptr;
        changed(std::move(previous));
    }

    void setError(std::exception_ptr error) {
        if (m_error == error) {
            return;
        }
        std::optional<V> previous;
        if (!m_error) {
            previous = std::move(m_value);
        }
        m_value.reset();
        m_error = std::move(error);
        changed(std::move(previous));
    }

    // The caller has made sure the value is fresh.
    Subscription addListener(ChangeListener onChange, ErrorListener onError, bool fireImmediately) {
        auto listener = std::make_shared<Listener>(*this, std::move(onChange), std::move(onError));
        m_listeners.push_back(listener);
        listenerAdded();
        if (fireImmediately) {
            call(*listener, std::nullopt);
        }
        return Subscription(listener);
    }

    void removeListener(ListenerBase& listener) override {
        if (!listener.active) {
            return;
        }
        listener.active = false;
        if (m_notifying == 0) {
            std::erase_if(m_listeners, [](const auto& entry) { return !entry->active; });
        }
        listenerRemoved();
    }

protected:
    void afterBuild() override {
        if (!m_staged) {
            return;
        }
        m_staged = false;
        std::optional<V> previous = std::exchange(m_stagedPrevious, std::nullopt);
        if (!m_error && previous && m_value && sameValue(*previous, *m_value)) {
            return;
        }
        publish(previous);
    }

    void onDisposed() override {
        for (const auto& listener : m_listeners) {
            listener->active = false;
        }
        m_listeners.clear();
    }

private:
    struct Listener final : ListenerBase {
        Listener(ElementBase& element, ChangeListener change, ErrorListener error)
            : ListenerBase(element), onChange(std::move(change)), onError(std::move(error)) {}
        ChangeListener onChange;
        ErrorListener onError;
    };

    // A change inside a build is published when the build ends, so that nobody reads
    // this provider while it is still being built; previous is then the value before the build.
    void changed(std::optional<V> previous) {
        if (isBuilding()) {
            if (!m_staged) {
                m_staged = true;
                m_stagedPrevious = std::move(previous);
            }
            return;
        }
        publish(previous);
    }

    // Dependents are marked first, so a listener that reads one of them gets it rebuilt.
    void publish(const std::optional<V>& previous) {
        notifyDependents(Change::Value);
        ++m_notifying;
        // Listeners added while notifying hear of the next change, not of this one.
        const std::size_t count = m_listeners.size();
        for (std::size_t i = 0; i < count; ++i) {
            std::shared_ptr<Listener> listener = m_listeners[i];
            if (listener->active) {
                call(*listener, previous);
            }
        }
        if (--m_notifying == 0) {
            std::erase_if(m_listeners, [](const auto& entry) { return !entry->active; });
        }
    }

    void call(Listener& listener, const std::optional<V>& previous) {
        try {
            if (m_error) {
                if (listener.onError) {
                    listener.onError(m_error);
                }
            } else if (m_value && listener.onChange) {
                listener.onChange(previous, *m_value);
            }
        } catch (...) {
            logFailure(QStringLiteral("state: listener failed"), std::current_exception());
        }
    }

    std::optional<V> m_value;
    std::exception_ptr m_error;
    std::vector<std::shared_ptr<Listener>> m_listeners;
    int m_notifying = 0;
    bool m_staged = false;
    std::optional<V> m_stagedPrevious;
};

} // namespace detail
} // namespace ravolin
