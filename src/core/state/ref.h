#pragma once

#include "core/async/lifetime.h"
#include "core/state/container_core.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ravolin {

class ProviderContainer;

namespace detail {

class FamilyBase;

// The operations shared by Ref, ProviderContainer and Consumer. A provider handle P (a
// definition, a family member or a notifier handle) finds or creates its element with
// obtain(), finds it with find(), and says with valueOf() what a read gives.

template <typename P>
auto& obtainFresh(ContainerCore& core, const P& provider) {
    assertStateThread();
    auto& element = provider.obtain(core);
    element.ensureFresh();
    return element;
}

// One source of the build running in an element: its fresh element, and the link to it
// renewed for the build.
template <typename Element>
struct SourceUse {
    Element& source;
    std::uint32_t link;
};

// Reads provider as a source of the build running in me. The source the build before read
// at this point needs no lookup in the container when it is the same provider.
template <typename P>
[[gnu::always_inline]] inline SourceUse<typename P::Element> useSource(ElementBase& me, const P& provider) {
    using Element = typename P::Element;
    ElementBase* expected = me.expectedSource();
    if (expected && provider.identifies(*expected) && !expected->isDisposed()) {
        expected->ensureFresh();
        return {static_cast<Element&>(*expected), me.renewExpectedLink()};
    }
    auto& source = obtainFresh(me.core(), provider);
    return {source, me.renewLinkTo(source)};
}

template <typename P>
decltype(auto) readValue(ContainerCore& core, const P& provider) {
    return P::valueOf(obtainFresh(core, provider));
}

template <typename P, typename F>
Subscription listenTo(ContainerCore& core, const P& provider, F&& onChange, bool fireImmediately, ErrorListener onError) {
    static_assert(P::kWatchable, "listen to the provider, not to its notifier");
    auto& element = obtainFresh(core, provider);
    using Element = std::remove_reference_t<decltype(element)>;
    return element.addListener(typename Element::ChangeListener(std::forward<F>(onChange)), std::move(onError),
                               fireImmediately);
}

template <typename P>
void invalidate(ContainerCore& core, const P& provider) {
    assertStateThread();
    if constexpr (std::is_base_of_v<FamilyBase, P>) {
        core.invalidateFamily(static_cast<const FamilyBase*>(&provider));
    } else if (auto* element = provider.find(core)) {
        element->invalidate();
    }
}

// What fn selects from the value of provider P.
template <typename P, typename F>
using SelectedOf = std::decay_t<std::invoke_result_t<F&, const typename P::Value&>>;

// A select needs == on the selected part: without it every change would count, which is
// a watch in disguise.
template <typename P, typename F>
concept ComparableSelection = Comparable<SelectedOf<P, F>>;

// A selection of one select edge: fn applied to the source's value, compared by ==.
template <typename Element, typename F, typename R>
class SelectionOf final : public Selection {
public:
    SelectionOf(F fn, R selected) : m_fn(std::move(fn)), m_selected(std::move(selected)) {}

    bool changed(ElementBase& source) override {
        auto& element = static_cast<Element&>(source);
        if (!element.hasValue()) {
            return true;
        }
        const R next = std::invoke(m_fn, element.value());
        return !(next == m_selected);
    }

private:
    F m_fn;
    R m_selected;
};

} // namespace detail

// What a provider's build (and a notifier) uses to reach other providers. A Ref belongs to
// one build, and every build has its own: once the provider is rebuilt or disposed, using
// it fails with StateError and its lifetime is cut. The Ref itself lives on until the
// build after its own ends (an async build's coroutine holds its own until it ends), so
// keep container() or cancelToken() instead of the Ref for anything that outlives the build.
class Ref {
public:
    Ref(detail::RefKey, detail::ElementBase& element) : m_element(&element) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    // Reads provider and rebuilds this provider when it changes.
    template <typename P>
    [[gnu::always_inline]] decltype(auto) watch(const P& provider) {
        static_assert(P::kWatchable, "watch the provider; read its notifier");
        detail::ElementBase& me = self();
        auto use = detail::useSource(me, provider);
        me.useLink(use.link, detail::EdgeKind::Watch);
        return P::valueOf(use.source);
    }

    // Reads the part fn selects of provider's value, and rebuilds this provider only when
    // that part changes (by ==).
    template <typename P, typename F>
        requires detail::ComparableSelection<P, F>
    auto select(const P& provider, F fn) {
        static_assert(P::kWatchable, "select from the provider, not from its notifier");
        using Element = typename P::Element;
        using Selected = detail::SelectedOf<P, F>;
        detail::ElementBase& me = self();
        auto use = detail::useSource(me, provider);
        if (!use.source.hasValue()) {
            // The failure is rethrown just below; any change of the source rebuilds this provider.
            me.useLink(use.link, detail::EdgeKind::Watch);
        }
        Selected selected = std::invoke(fn, use.source.value());
        me.addSelection(use.link, std::make_unique<detail::SelectionOf<Element, F, Selected>>(std::move(fn), selected));
        return selected;
    }

    // Calls onChange(previous, next) on each change of provider while this build lasts.
    template <typename P, typename F>
    void listen(const P& provider, F&& onChange, bool fireImmediately = false, ErrorListener onError = {}) {
        detail::ElementBase& me = self();
        me.holdSubscription(
            detail::listenTo(me.core(), provider, std::forward<F>(onChange), fireImmediately, std::move(onError)));
    }

    // Reads provider without depending on it.
    template <typename P>
    decltype(auto) read(const P& provider) {
        return detail::readValue(self().core(), provider);
    }

    // The data of an asynchronous provider, once it has loaded (or its failure). This
    // provider is rebuilt when provider starts a new load, not at each change of its state.
    template <typename P>
    auto watchFuture(const P& provider) {
        detail::ElementBase& me = self();
        auto use = detail::useSource(me, provider);
        me.useLink(use.link, detail::EdgeKind::Future);
        return use.source.future().wait();
    }

    // Invalidates one provider, one family member, or every member of a family.
    template <typename P>
    void invalidate(const P& provider) {
        detail::invalidate(self().core(), provider);
    }

    void invalidateSelf();

    // Runs callback when this build ends (rebuild or disposal), before any new build.
    // Callbacks run in reverse order of registration.
    void onDispose(std::function<void()> callback);

    // Keeps this auto-dispose provider alive without listeners until the link is closed.
    KeepAliveLink keepAlive();

    // Whether provider has a value in this container; never creates it.
    template <typename P>
    bool exists(const P& provider) const {
        return provider.find(self().core()) != nullptr;
    }

    ProviderContainer& container() const;

    // False once the build this Ref belongs to has ended.
    bool mounted() const { return m_element != nullptr; }

    // Cut when this build ends: overtaken by a rebuild, invalidated, or disposed with its
    // provider. An async build awaits through it (lifetime().guard(...)); after the cut, a
    // guarded await ends the coroutine with LifetimeEnded, which is never retried.
    const Lifetime& lifetime() const;
    // Cancelled ("owner gone") when this build ends; a copy may outlive the Ref.
    CancelToken cancelToken() const { return lifetime().token(); }

private:
    friend class detail::ElementBase;

    detail::ElementBase& self() const {
        detail::assertStateThread();
        if (!m_element) {
            failEnded();
        }
        return *m_element;
    }
    [[noreturn]] static void failEnded();
    // Ends the build this Ref belongs to.
    void end() {
        m_element = nullptr;
        if (m_lifetime) {
            m_lifetime->cut();
        }
    }
    // Serves a new build of element, once nobody holds this ended Ref any more.
    void reopen(detail::ElementBase& element) {
        m_element = &element;
        if (m_lifetime) {
            m_lifetime.reset();
        }
    }

    detail::ElementBase* m_element;
    // Made on first use: most builds never ask for it.
    mutable std::unique_ptr<Lifetime> m_lifetime;
};

namespace detail {

// The steps of a rebuild, inline for the rebuild paths of every kind (they need Ref).

[[gnu::always_inline]] inline void ElementBase::releaseBuild() {
    // Most builds leave nothing to end but their Ref: one check skips the rest.
    if (m_extras) [[unlikely]] {
        releaseBuildWithExtras();
    } else if (m_ref) {
        endRef();
    }
    m_core->scheduleDisposalCheck(*this);
}

[[gnu::always_inline]] inline void ElementBase::endRef() {
    // Kept (ended) until the next build ends too, so that code still holding it after an
    // invalidation finds it ended instead of freed.
    std::exchange(m_ref, nullptr)->end();
}

[[gnu::always_inline]] inline Ref& ElementBase::beginBuild() {
    // Cleared before the build, so that an invalidation during the build leaves it dirty.
    m_dirty = false;
    m_soleSourceChanged = false;
    ++m_builds;
    m_nextLink = 0;
    m_usedLinks = 0;
    // Its own Ref: one kept from an ended build stays ended. The Ref of the build before
    // that one is out of reach by now, unless something (a running coroutine) still holds
    // it: it then serves this build instead of a new one.
    std::shared_ptr<Ref>& slot = m_refs[m_builds & 1];
    if (slot.use_count() == 1) {
        slot->reopen(*this);
    } else {
        slot = std::make_shared<Ref>(RefKey(), *this);
    }
    m_ref = slot.get();
    m_building = true;
    m_core->enterBuild(*this);
    return *m_ref;
}

[[gnu::always_inline]] inline void ElementBase::endBuild() {
    m_core->leaveBuild(*this);
    m_building = false;
    if (m_usedLinks != m_sources.size()) {
        dropUnusedSources();
    }
}

} // namespace detail
} // namespace ravolin
