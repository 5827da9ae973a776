#include "core/state/provider_element.h"

#include "core/state/container_core.h"
#include "core/state/ref.h"

#include <algorithm>

namespace ravolin::detail {

namespace {

// Marks an element as being built for as long as its build function runs.
class BuildScope {
public:
    BuildScope(ContainerCore& core, const ElementBase& element, bool& building) : m_core(core), m_building(building) {
        m_building = true;
        m_core.enterBuild(element);
    }
    ~BuildScope() {
        m_core.leaveBuild();
        m_building = false;
    }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

private:
    ContainerCore& m_core;
    bool& m_building;
};

} // namespace

QString ElementBase::name() const {
    return m_info.name ? QString::fromUtf8(m_info.name) : QStringLiteral("an unnamed provider");
}

void ElementBase::refresh() {
    if (m_building) {
        throw StateError(m_core->cycleMessage(*this));
    }
    if (m_disposed) {
        throw StateError(name() + QStringLiteral(" was used after it was disposed"));
    }
    if (m_freshness == Freshness::Check) {
        m_checking = true;
        try {
            // Indexed: bringing a source up to date can mark (or even invalidate) this element.
            for (std::size_t i = 0; i < m_dependencies.size() && m_freshness == Freshness::Check; ++i) {
                m_dependencies[i].source->ensureFresh();
            }
        } catch (...) {
            m_checking = false;
            throw;
        }
        m_checking = false;
        if (m_freshness == Freshness::Check) {
            m_freshness = Freshness::Clean;
        }
    }
    if (m_freshness == Freshness::Dirty) {
        rebuildNow();
    }
}

void ElementBase::rebuildNow() {
    releaseBuild();
    build();
}

void ElementBase::build() {
    // Set before the build, so that a change during the build leaves the element dirty.
    m_freshness = Freshness::Clean;
    if (m_spareRef) {
        m_ref = std::move(m_spareRef);
        m_ref->m_element = this;
    } else {
        m_ref = std::shared_ptr<Ref>(new Ref(*this));
    }
    {
        BuildScope scope(*m_core, *this, m_building);
        performBuild(*m_ref);
    }
    afterBuild();
}

void ElementBase::releaseBuild() {
    auto disposers = std::exchange(m_disposers, {});
    for (auto disposer = disposers.rbegin(); disposer != disposers.rend(); ++disposer) {
        try {
            (*disposer)();
        } catch (...) {
            logFailure(QStringLiteral("state: onDispose failed"), std::current_exception());
        }
    }
    if (m_ref) {
        m_ref->detach();
        // A Ref still held (by a running coroutine) must stay ended; any other is reused.
        if (m_ref.use_count() == 1) {
            m_spareRef = std::move(m_ref);
        }
        m_ref.reset();
    }
    auto subscriptions = std::exchange(m_subscriptions, {});
    subscriptions.clear();
    for (const auto& link : std::exchange(m_keepAlive, {})) {
        link->open = false;
    }
    m_openKeepAlive = 0;
    releaseExtra();
    std::vector<Dependency> dependencies;
    dependencies.swap(m_dependencies);
    for (const Dependency& dependency : dependencies) {
        dependency.source->removeDependent(*this);
    }
    // The next build usually watches as much again: keep the storage.
    dependencies.clear();
    dependencies.swap(m_dependencies);
    m_core->scheduleDisposalCheck(*this);
}

void ElementBase::invalidate() {
    if (m_disposed) {
        return;
    }
    // Inside its own build the build goes on; the element is then left dirty.
    if (!m_building) {
        releaseBuild();
    }
    markDirty();
}

void ElementBase::dispose() {
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    releaseBuild();
    onDisposed();
}

void ElementBase::addDependency(ElementBase& source, EdgeKind kind, std::unique_ptr<Selection> selection) {
    bool known = false;
    for (const Dependency& dependency : m_dependencies) {
        if (dependency.source == &source) {
            known = true;
            if (dependency.kind == kind && kind != EdgeKind::Select) {
                return;
            }
        }
    }
    m_dependencies.push_back({&source, kind, std::move(selection)});
    if (!known) {
        source.m_dependents.push_back(this);
    }
}

KeepAliveLink ElementBase::keepAlive() {
    auto link = std::make_shared<KeepAliveState>(*this);
    m_keepAlive.push_back(link);
    ++m_openKeepAlive;
    return KeepAliveLink(link);
}

void ElementBase::closeKeepAlive(KeepAliveState& link) {
    if (!link.open) {
        return;
    }
    link.open = false;
    --m_openKeepAlive;
    m_core->scheduleDisposalCheck(*this);
}

Ref& ElementBase::currentRef() {
    if (!m_ref && !m_disposed) {
        ensureFresh();
    }
    if (!m_ref) {
        throw StateError(name() + QStringLiteral(" is disposed"));
    }
    return *m_ref;
}

void ElementBase::notifyDependents(Change change) {
    // Indexed: a selection runs app code.
    for (std::size_t i = 0; i < m_dependents.size(); ++i) {
        m_dependents[i]->sourceChanged(*this, change);
    }
}

void ElementBase::listenerRemoved() {
    --m_listenerCount;
    m_core->scheduleDisposalCheck(*this);
}

void ElementBase::markDirty() {
    if (m_freshness == Freshness::Dirty) {
        return;
    }
    const bool wasClean = m_freshness == Freshness::Clean;
    m_freshness = Freshness::Dirty;
    m_core->scheduleFlush(*this);
    // A stale element's dependents are all stale already.
    if (wasClean) {
        markDependentsStale();
    }
}

void ElementBase::markDependentsStale() {
    std::vector<ElementBase*> pending(m_dependents.begin(), m_dependents.end());
    while (!pending.empty()) {
        ElementBase* element = pending.back();
        pending.pop_back();
        if (element->m_freshness != Freshness::Clean) {
            continue;
        }
        element->m_freshness = Freshness::Check;
        m_core->scheduleFlush(*element);
        pending.insert(pending.end(), element->m_dependents.begin(), element->m_dependents.end());
    }
}

void ElementBase::sourceChanged(ElementBase& source, Change change) {
    if (m_freshness == Freshness::Dirty) {
        return;
    }
    for (const Dependency& dependency : m_dependencies) {
        if (dependency.source != &source) {
            continue;
        }
        bool affected = false;
        switch (dependency.kind) {
        case EdgeKind::Watch:
            affected = change == Change::Value;
            break;
        case EdgeKind::Select:
            affected = change == Change::Value && dependency.selection->changed(source);
            break;
        case EdgeKind::Future:
            affected = change == Change::NewFuture;
            break;
        }
        if (affected) {
            markDirty();
            return;
        }
    }
}

void ElementBase::removeDependent(ElementBase& dependent) {
    auto found = std::find(m_dependents.begin(), m_dependents.end(), &dependent);
    if (found != m_dependents.end()) {
        m_dependents.erase(found);
        m_core->scheduleDisposalCheck(*this);
    }
}

} // namespace ravolin::detail

namespace ravolin {

Subscription::~Subscription() {
    close();
}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        close();
        m_listener = std::move(other.m_listener);
    }
    return *this;
}

void Subscription::close() {
    if (auto listener = m_listener.lock()) {
        listener->owner->removeListener(*listener);
    }
    m_listener.reset();
}

bool Subscription::isActive() const {
    auto listener = m_listener.lock();
    return listener && listener->active;
}

void KeepAliveLink::close() {
    if (auto link = m_state.lock()) {
        link->owner->closeKeepAlive(*link);
    }
    m_state.reset();
}

bool KeepAliveLink::isOpen() const {
    auto link = m_state.lock();
    return link && link->open;
}

detail::ElementBase& Ref::self() const {
    if (!m_element) {
        throw StateError(QStringLiteral("a Ref was used after its provider was rebuilt or disposed"));
    }
    return *m_element;
}

void Ref::invalidateSelf() {
    self().invalidate();
}

void Ref::onDispose(std::function<void()> callback) {
    self().addDisposer(std::move(callback));
}

KeepAliveLink Ref::keepAlive() {
    return self().keepAlive();
}

ProviderContainer& Ref::container() const {
    return self().core().owner();
}

} // namespace ravolin
