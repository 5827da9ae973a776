#include "core/state/provider_element.h"

#include "core/state/container_core.h"
#include "core/state/ref.h"

#include <algorithm>

namespace ravolin::detail {

namespace {

// Marks an element as being built for as long as its build function runs.
class BuildScope {
public:
    BuildScope(ContainerCore& core, ElementBase& element, bool& building)
        : m_core(core), m_element(element), m_building(building) {
        m_building = true;
        m_core.enterBuild(element);
    }
    ~BuildScope() {
        m_core.leaveBuild(m_element);
        m_building = false;
    }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

private:
    ContainerCore& m_core;
    const ElementBase& m_element;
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

// Inlined into the change and rebuild paths, which run once per element and change.
[[gnu::always_inline]] void ElementBase::rebuildNow() {
    releaseBuild();
    build();
}

[[gnu::always_inline]] void ElementBase::build() {
    // Set before the build, so that a change during the build leaves the element dirty.
    m_freshness = Freshness::Clean;
    ++m_builds;
    m_nextLink = 0;
    m_usedLinks = 0;
    // Its own Ref: one kept from an ended build stays ended. The Ref of the build before
    // that one is out of reach by now, unless something (a running coroutine) still holds
    // it: it then serves this build instead of a new one.
    std::shared_ptr<Ref>& slot = m_refs[m_builds & 1];
    if (slot && slot.use_count() == 1) {
        slot->reopen(*this);
    } else {
        slot = std::make_shared<Ref>(RefKey(), *this);
    }
    m_ref = slot.get();
    {
        BuildScope scope(*m_core, *this, m_building);
        performBuild(*m_ref);
    }
    if (m_usedLinks != m_sources.size()) {
        dropUnusedSources();
    }
    afterBuild();
}

[[gnu::always_inline]] void ElementBase::releaseBuild() {
    // Most builds leave nothing to end but their Ref: the checks skip the rest.
    if (m_extras && !m_extras->disposers.empty()) {
        runDisposers();
    }
    if (m_ref) {
        // Kept (ended) until the next build ends too, so that code still holding it after
        // an invalidation finds it ended instead of freed.
        std::exchange(m_ref, nullptr)->end();
    }
    if (m_extras) {
        releaseHolds();
    }
    releaseExtra();
    m_core->scheduleDisposalCheck(*this);
}

void ElementBase::runDisposers() {
    auto disposers = std::exchange(m_extras->disposers, {});
    for (auto disposer = disposers.rbegin(); disposer != disposers.rend(); ++disposer) {
        try {
            (*disposer)();
        } catch (...) {
            logFailure(QStringLiteral("state: onDispose failed"), std::current_exception());
        }
    }
}

void ElementBase::releaseHolds() {
    if (!m_extras->subscriptions.empty()) {
        auto subscriptions = std::exchange(m_extras->subscriptions, {});
        subscriptions.clear();
    }
    if (!m_extras->keepAlive.empty()) {
        for (const auto& link : std::exchange(m_extras->keepAlive, {})) {
            link->open = false;
        }
        m_extras->openKeepAlive = 0;
    }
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

std::uint32_t ElementBase::renewLinkTo(ElementBase& source) {
    const std::uint32_t index = linkTo(source);
    renew(m_sources[index]);
    return index;
}

std::uint32_t ElementBase::linkTo(ElementBase& source) {
    // Mostly the link the build before made at this point.
    if (m_nextLink < m_sources.size() && m_sources[m_nextLink].source == &source) {
        return m_nextLink++;
    }
    if (!hasSourceIndex()) {
        // Few links: a scan beats hashing.
        for (std::uint32_t i = 0; i < m_sources.size(); ++i) {
            if (m_sources[i].source == &source) {
                m_nextLink = i + 1;
                return i;
            }
        }
    } else if (auto found = m_extras->sourceIndex.find(&source); found != m_extras->sourceIndex.end()) {
        m_nextLink = found->second + 1;
        return found->second;
    }
    const auto index = static_cast<std::uint32_t>(m_sources.size());
    SourceLink& link = m_sources.emplace_back();
    link.source = &source;
    // Not used by this build yet.
    link.build = m_builds - 1;
    link.slot = source.addDependent(*this, index);
    if (hasSourceIndex()) {
        m_extras->sourceIndex.emplace(&source, index);
    } else if (m_sources.size() > kScannedSources) {
        reindexSources();
    }
    return index;
}

void ElementBase::dropUnusedSources() {
    if (m_usedLinks == m_sources.size()) {
        return;
    }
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
    if (m_extras) {
        m_extras->sourceIndex.clear();
    }
}

void ElementBase::reindexSources() {
    if (m_extras) {
        m_extras->sourceIndex.clear();
    }
    if (m_sources.size() <= kScannedSources) {
        return;
    }
    auto& index = extras().sourceIndex;
    index.reserve(m_sources.size());
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        index.emplace(m_sources[i].source, static_cast<std::uint32_t>(i));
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
    extras().keepAlive.push_back(link);
    ++m_extras->openKeepAlive;
    return KeepAliveLink(link);
}

void ElementBase::closeKeepAlive(KeepAliveState& link) {
    if (!link.open) {
        return;
    }
    link.open = false;
    --m_extras->openKeepAlive;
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

void ElementBase::notifyEachDependent(Change change) {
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

[[gnu::always_inline]] void ElementBase::markDirty() {
    if (m_freshness == Freshness::Dirty) {
        return;
    }
    const bool wasClean = m_freshness == Freshness::Clean;
    m_freshness = Freshness::Dirty;
    m_core->scheduleFlush(*this);
    // A stale element's dependents are all stale already.
    if (wasClean && liveDependents() > 0) {
        markDependentsStale();
    }
}

void ElementBase::markDependentsStale() {
    // Each element is expanded once, when it turns from clean to check: linear in the
    // edges below this element.
    std::vector<ElementBase*>& pending = m_core->markScratch();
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

[[gnu::always_inline]] void ElementBase::sourceChanged(std::uint32_t index, Change change) {
    if (m_freshness == Freshness::Dirty) {
        return;
    }
    const SourceLink& link = m_sources[index];
    // A link the running build has not read again yet: that build reads the new value.
    if (m_building && link.build != m_builds) {
        return;
    }
    if (change == Change::Value ? link.watch : link.future) {
        markDirty();
    } else if (change == Change::Value && link.selections) {
        checkSelections(index);
    }
}

void ElementBase::checkSelections(std::uint32_t index) {
    // Indexed, the link fetched afresh: a selection runs app code.
    for (std::size_t i = 0;; ++i) {
        Selection* selection = m_sources[index].selections.get();
        for (std::size_t step = 0; selection && step < i; ++step) {
            selection = selection->next.get();
        }
        if (!selection) {
            return;
        }
        if (selection->changed(*m_sources[index].source)) {
            markDirty();
            return;
        }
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

void Ref::failEnded() {
    throw StateError(QStringLiteral("a Ref was used after its provider was rebuilt or disposed"));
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
