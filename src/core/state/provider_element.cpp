#include "core/state/provider_element.h"

#include "core/state/container_core.h"
#include "core/state/ref.h"

#include <algorithm>

namespace ravolin::detail {

QString ElementBase::name() const {
    return m_info.name ? QString::fromUtf8(m_info.name) : QStringLiteral("an unnamed provider");
}

void ElementBase::failUnusable() const {
    if (m_building) {
        throw StateError(m_core->cycleMessage(*this));
    }
    throw StateError(name() + QStringLiteral(" was used after it was disposed"));
}

void ElementBase::refresh() {
    if (m_building || m_disposed) [[unlikely]] {
        failUnusable();
    }
    const std::uint64_t at = m_core->epoch();
    if (m_observedSinceVerified && !m_pushed && !m_dirty) {
        m_verifiedAt = at;
        return;
    }
    if (m_dirty || sourcesChanged()) {
        rebuild(at);
    } else {
        markVerified(at);
    }
}

bool ElementBase::sourcesChanged() {
    // Indexed: bringing a source up to date runs builds, which may invalidate this element
    // or, reading it, rebuild it meanwhile. A source that is up to date already runs
    // nothing, so the list is looked at again only after a refresh.
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        ElementBase& source = *m_sources[i].source;
        if (source.m_verifiedAt != m_core->epoch()) {
            source.refresh();
            if (m_dirty) {
                return true;
            }
            if (i >= m_sources.size()) {
                return false;
            }
        }
        const SourceLink& link = m_sources[i];
        // The usual answers first: a watched source with another version, or an unchanged one.
        if (link.source->m_version != link.version && link.watch) {
            return true;
        }
        if ((link.selections || link.future) && linkChanged(i)) {
            return true;
        }
    }
    return false;
}

bool ElementBase::linkChanged(std::size_t index) {
    const SourceLink& link = m_sources[index];
    const ElementBase& source = *link.source;
    if (source.m_version != link.version) {
        if (link.watch) {
            return true;
        }
        if (link.selections) {
            if (selectionsChanged(index)) {
                return true;
            }
            // The selected parts are the same: this version needs no second look.
            m_sources[index].version = m_sources[index].source->m_version;
        }
    }
    const SourceLink& checked = m_sources[index];
    return checked.future && checked.source->m_futureVersion != checked.futureVersion;
}

bool ElementBase::selectionsChanged(std::size_t index) {
    // Indexed, the link fetched afresh: a selection runs app code.
    for (std::size_t i = 0; index < m_sources.size(); ++i) {
        Selection* selection = m_sources[index].selections.get();
        for (std::size_t step = 0; selection && step < i; ++step) {
            selection = selection->next.get();
        }
        if (!selection) {
            return false;
        }
        if (selection->changed(*m_sources[index].source)) {
            return true;
        }
    }
    return false;
}

bool ElementBase::needsRebuild() {
    return m_verifiedAt != m_core->epoch() && (m_dirty || sourcesChanged());
}

void ElementBase::rebuildNow() {
    markDirty();
    ensureFresh();
}

void ElementBase::endCurrentBuild() {
    releaseBuild();
    releaseExtra();
}

void ElementBase::releaseBuildWithExtras() {
    if (!m_extras->disposers.empty()) {
        runDisposers();
    }
    if (m_ref) {
        endRef();
    }
    releaseHolds();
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
        endCurrentBuild();
    }
    markDirty();
}

void ElementBase::markDirty() {
    if (m_dirty) {
        return;
    }
    m_dirty = true;
    // Whatever was verified at this epoch may have read this element.
    if (m_verifiedAt == m_core->epoch()) {
        m_core->advanceEpoch();
    }
    m_verifiedAt = 0;
    if (isObserved()) {
        pushStale();
    }
}

void ElementBase::dispose() {
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    m_verifiedAt = 0;
    endCurrentBuild();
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
    link.build = static_cast<std::uint16_t>(m_builds - 1);
    link.slot = source.addDependent(*this, index);
    if (isObserved()) {
        source.addObservedDependent();
    }
    if (hasSourceIndex()) {
        m_extras->sourceIndex.emplace(&source, index);
    } else if (m_sources.size() > kScannedSources) {
        reindexSources();
    }
    return index;
}

void ElementBase::dropUnusedSources() {
    const auto build = static_cast<std::uint16_t>(m_builds);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        SourceLink& link = m_sources[i];
        if (link.build != build) {
            letGo(link);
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
        letGo(link);
    }
    if (m_extras) {
        m_extras->sourceIndex.clear();
    }
}

void ElementBase::letGo(const SourceLink& link) {
    if (isObserved()) {
        link.source->removeObservedDependent();
    }
    link.source->removeDependent(link.slot);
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
    if (m_deadDependents > liveDependents()) {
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

void ElementBase::pushDependents(bool valueChanged) {
    // Runs no app code, so the list stays as it is meanwhile. pushStale for each dependent,
    // with the epoch moved on once at the end: a change may reach thousands of them.
    ContainerCore& core = *m_core;
    const std::uint64_t epoch = core.epoch();
    bool readAtEpoch = false;
    for (const DependentSlot& entry : m_dependents) {
        ElementBase* dependent = entry.dependent;
        if (!dependent || dependent->m_pushed || !dependent->isObserved()) {
            continue;
        }
        dependent->m_pushed = true;
        // A running build may still read this element at its new version.
        if (valueChanged && dependent->m_sources.size() == 1 && dependent->m_sources.front().watch &&
            !dependent->m_building) {
            dependent->m_soleSourceChanged = true;
        }
        readAtEpoch |= dependent->m_verifiedAt == epoch;
        core.scheduleFlush(*dependent);
        if (dependent->m_observedDependents > 0) {
            dependent->pushDependents();
        }
    }
    // Whatever was verified at this epoch may have read one of them without a look below
    // it; a push further down may have moved the epoch on already.
    if (readAtEpoch && core.epoch() == epoch) {
        core.advanceEpoch();
    }
}

void ElementBase::pushStale() {
    m_pushed = true;
    // Whatever was verified at this epoch may have read it without a look below it.
    if (m_verifiedAt == m_core->epoch()) {
        m_core->advanceEpoch();
    }
    if (m_listenerCount > 0) {
        m_core->scheduleFlush(*this);
    }
    if (m_observedDependents > 0) {
        pushDependents();
    }
}

void ElementBase::becameObserved() {
    // Whatever was pushed through it before reached none of what it observes now.
    m_pushed = false;
    for (const SourceLink& link : m_sources) {
        link.source->addObservedDependent();
    }
}

void ElementBase::becameUnobserved() {
    // Whatever was verified at this epoch may have read it trusting that changes below it
    // would be pushed through it.
    if (m_observedSinceVerified && m_verifiedAt == m_core->epoch()) {
        m_core->advanceEpoch();
    }
    m_observedSinceVerified = false;
    for (const SourceLink& link : m_sources) {
        link.source->removeObservedDependent();
    }
}

void ElementBase::listenerRemoved() {
    if (--m_listenerCount == 0 && m_observedDependents == 0) {
        becameUnobserved();
    }
    m_core->scheduleDisposalCheck(*this);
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
