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
            for (std::size_t i = 0; i < m_sources.size() && m_freshness == Freshness::Check; ++i) {
                m_sources[i].source->ensureFresh();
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
    ++m_builds;
    // Its own Ref: one kept from an ended build stays ended.
    m_ref = std::make_shared<Ref>(RefKey(), *this);
    {
        BuildScope scope(*m_core, *this, m_building);
        performBuild(*m_ref);
    }
    dropUnusedSources();
    afterBuild();
}

void ElementBase::releaseBuild() {
    // Most builds leave nothing to end but their Ref: the checks skip the moves.
    if (!m_disposers.empty()) {
        auto disposers = std::exchange(m_disposers, {});
        for (auto disposer = disposers.rbegin(); disposer != disposers.rend(); ++disposer) {
            try {
                (*disposer)();
            } catch (...) {
                logFailure(QStringLiteral("state: onDispose failed"), std::current_exception());
            }
        }
    }
    if (m_ref) {
        m_ref->end();
        // Kept (ended) until the next build ends too, so that code still holding it after
        // an invalidation finds it ended instead of freed.
        m_endedRef = std::exchange(m_ref, nullptr);
    }
    if (!m_subscriptions.empty()) {
        auto subscriptions = std::exchange(m_subscriptions, {});
        subscriptions.clear();
    }
    if (!m_keepAlive.empty()) {
        for (const auto& link : std::exchange(m_keepAlive, {})) {
            link->open = false;
        }
        m_openKeepAlive = 0;
    }
    releaseExtra();
    m_core->scheduleDisposalCheck(*this);
}

void ElementBase::invalidate() {
    if (m_disposed) {
        return;
    }
    // Inside its own build the build goes on; the element is then left dirty. Its links
    // stay until the next build has read what it reads.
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
    dropAllSources();
    onDisposed();
}

void ElementBase::addDependency(ElementBase& source, EdgeKind kind, std::unique_ptr<Selection> selection) {
    SourceLink& link = linkTo(source);
    if (link.build != m_builds) {
        // First use by this build: what an earlier build used it for no longer counts.
        link.build = m_builds;
        link.watch = false;
        link.future = false;
        link.selections.clear();
    }
    switch (kind) {
    case EdgeKind::Watch:
        link.watch = true;
        break;
    case EdgeKind::Future:
        link.future = true;
        break;
    case EdgeKind::Select:
        link.selections.push_back(std::move(selection));
        break;
    }
}

SourceLink& ElementBase::linkTo(ElementBase& source) {
    if (m_sourceIndex.empty()) {
        // Few links: a scan beats hashing.
        for (SourceLink& link : m_sources) {
            if (link.source == &source) {
                return link;
            }
        }
    } else if (auto found = m_sourceIndex.find(&source); found != m_sourceIndex.end()) {
        return m_sources[found->second];
    }
    const auto index = static_cast<std::uint32_t>(m_sources.size());
    SourceLink& link = m_sources.emplace_back();
    link.source = &source;
    link.slot = source.addDependent(*this, index);
    if (!m_sourceIndex.empty()) {
        m_sourceIndex.emplace(&source, index);
    } else if (m_sources.size() > kScannedSources) {
        reindexSources();
    }
    return link;
}

void ElementBase::dropUnusedSources() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        SourceLink& link = m_sources[i];
        if (link.build != m_builds) {
            link.source->removeDependent(link.slot);
            continue;
        }
        if (kept != i) {
            m_sources[kept] = std::move(link);
            m_sources[kept].source->m_dependents[m_sources[kept].slot].link = static_cast<std::uint32_t>(kept);
        }
        ++kept;
    }
    if (kept != m_sources.size()) {
        m_sources.erase(m_sources.begin() + static_cast<std::ptrdiff_t>(kept), m_sources.end());
        reindexSources();
    }
}

void ElementBase::dropAllSources() {
    for (const SourceLink& link : std::exchange(m_sources, {})) {
        link.source->removeDependent(link.slot);
    }
    m_sourceIndex.clear();
}

void ElementBase::reindexSources() {
    m_sourceIndex.clear();
    if (m_sources.size() <= kScannedSources) {
        return;
    }
    m_sourceIndex.reserve(m_sources.size());
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        m_sourceIndex.emplace(m_sources[i].source, static_cast<std::uint32_t>(i));
    }
}

std::uint32_t ElementBase::addDependent(ElementBase& dependent, std::uint32_t link) {
    m_dependents.push_back({&dependent, link});
    return static_cast<std::uint32_t>(m_dependents.size() - 1);
}

void ElementBase::removeDependent(std::uint32_t slot) {
    m_dependents[slot].dependent = nullptr;
    ++m_deadDependents;
    while (!m_dependents.empty() && !m_dependents.back().dependent) {
        m_dependents.pop_back();
        --m_deadDependents;
    }
    if (m_walkingDependents == 0 && m_deadDependents > liveDependents()) {
        compactDependents();
    }
    m_core->scheduleDisposalCheck(*this);
}

void ElementBase::compactDependents() {
    // Keeps their order; each dependent learns where its entry moved.
    std::size_t kept = 0;
    for (const DependentSlot& entry : m_dependents) {
        if (entry.dependent) {
            m_dependents[kept] = entry;
            entry.dependent->m_sources[entry.link].slot = static_cast<std::uint32_t>(kept);
            ++kept;
        }
    }
    m_dependents.resize(kept);
    m_deadDependents = 0;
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
    // Indexed, and the list kept as it is meanwhile: a selection runs app code.
    ++m_walkingDependents;
    for (std::size_t i = 0; i < m_dependents.size(); ++i) {
        const DependentSlot entry = m_dependents[i];
        if (entry.dependent) {
            entry.dependent->sourceChanged(entry.link, change);
        }
    }
    if (--m_walkingDependents == 0 && m_deadDependents > liveDependents()) {
        compactDependents();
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
    if (liveDependents() == 0) {
        return;
    }
    // Each element is expanded once, when it turns from clean to check: linear in the
    // edges below this element.
    std::vector<ElementBase*> pending;
    pending.reserve(liveDependents());
    const auto push = [&pending](const ElementBase& element) {
        for (const DependentSlot& entry : element.m_dependents) {
            if (entry.dependent && entry.dependent->m_freshness == Freshness::Clean) {
                pending.push_back(entry.dependent);
            }
        }
    };
    push(*this);
    while (!pending.empty()) {
        ElementBase* element = pending.back();
        pending.pop_back();
        if (element->m_freshness != Freshness::Clean) {
            continue;
        }
        element->m_freshness = Freshness::Check;
        m_core->scheduleFlush(*element);
        push(*element);
    }
}

void ElementBase::sourceChanged(std::uint32_t link, Change change) {
    // A link the running build has not read again yet: that build reads the new value.
    if (m_freshness == Freshness::Dirty || (m_building && m_sources[link].build != m_builds)) {
        return;
    }
    bool affected = change == Change::Value ? m_sources[link].watch : m_sources[link].future;
    if (change == Change::Value) {
        // Indexed, the link fetched afresh: a selection runs app code.
        for (std::size_t i = 0; !affected && i < m_sources[link].selections.size(); ++i) {
            affected = m_sources[link].selections[i]->changed(*m_sources[link].source);
        }
    }
    if (affected) {
        markDirty();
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

void Ref::end() {
    m_element = nullptr;
    if (m_lifetime) {
        m_lifetime->cut();
    }
}

const Lifetime& Ref::lifetime() const {
    detail::assertStateThread();
    if (!m_lifetime) {
        m_lifetime = std::make_unique<Lifetime>();
        if (!m_element) {
            m_lifetime->cut();
        }
    }
    return *m_lifetime;
}

detail::ElementBase& Ref::self() const {
    detail::assertStateThread();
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
