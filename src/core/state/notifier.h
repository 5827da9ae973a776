#pragma once

#include "core/async/lifetime.h"
#include "core/state/provider_definition.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace ravolin {

namespace detail {

template <typename N>
class NotifierElement;

// What every notifier has: the element that publishes its state, and the lifetime its
// coroutines await through, cut when the provider disposes the notifier.
template <typename Element>
class NotifierBase {
public:
    NotifierBase(const NotifierBase&) = delete;
    NotifierBase& operator=(const NotifierBase&) = delete;

    // The current state (a pending rebuild runs first). Inside build() it is the state
    // before this build.
    decltype(auto) state() const {
        if (!m_element->isBuilding()) {
            m_element->ensureFresh();
        }
        return m_element->value();
    }

    const Lifetime& lifetime() const { return m_lifetime; }

protected:
    NotifierBase() = default;
    ~NotifierBase() = default;

    // The Ref of the current build.
    Ref& ref() const { return m_element->currentRef(); }

    // Set by the element that made the notifier.
    Element* m_element = nullptr;

private:
    Lifetime m_lifetime;
};

} // namespace detail

// An object that owns a state S and publishes it with setState. Its provider creates it on
// first read and calls build() for the first state, and again (on the same object) each
// time the provider is rebuilt; build() may watch other providers through ref(). state()
// rethrows the failure of build().
template <typename S>
class Notifier : public detail::NotifierBase<detail::StateElement<S>> {
public:
    using State = S;

    virtual ~Notifier() = default;

    virtual S build() = 0;

    // Publishes next; listeners and dependents hear of it unless it equals the current state.
    void setState(S next) { this->m_element->setValue(std::move(next)); }

protected:
    Notifier() = default;

private:
    template <typename N>
    friend class detail::NotifierElement;
};

namespace detail {

template <typename N>
class NotifierElement final : public StagedBuildElement<typename N::State> {
public:
    using State = typename N::State;
    using Build = std::function<std::unique_ptr<N>()>;
    static_assert(std::is_base_of_v<Notifier<State>, N>, "a notifier provider needs a Notifier");

    NotifierElement(ContainerCore& core, ProviderInfo info, std::shared_ptr<const Build> factory)
        : StagedBuildElement<State>(core, info), m_factory(std::move(factory)) {}

    // The notifier; rethrows the failure of its creation.
    N& notifier() {
        if (!m_notifier) {
            this->value();
        }
        return *m_notifier;
    }

private:
    void performBuild(Ref&) override {
        try {
            if (!m_notifier) {
                m_notifier = (*m_factory)();
                static_cast<Notifier<State>&>(*m_notifier).m_element = this;
            }
            this->setValue(m_notifier->build());
        } catch (...) {
            this->setError(std::current_exception());
        }
    }

    void onDisposed() override {
        StateElement<State>::onDisposed();
        m_notifier.reset();
    }

    std::shared_ptr<const Build> m_factory;
    std::unique_ptr<N> m_notifier;
};

template <typename N>
struct NotifierKind {
    using Value = typename N::State;
    using Element = NotifierElement<N>;
    using Build = std::function<std::unique_ptr<N>()>;
    template <typename Arg>
    using FamilyBuild = std::function<std::unique_ptr<N>(const Arg&)>;

    template <typename Arg>
    static Build bind(std::shared_ptr<const FamilyBuild<Arg>> build, const Arg& arg) {
        return [build = std::move(build), arg] { return (*build)(arg); };
    }

    // A family member's notifier takes the member's argument.
    template <typename Arg>
    static FamilyBuild<Arg> defaultFamilyBuild() {
        return [](const Arg& arg) { return std::make_unique<N>(arg); };
    }
};

} // namespace detail

// What read() and Ref::read() give for provider.notifier(): the notifier object itself.
template <typename Locator>
class NotifierHandle {
    using Source = std::remove_cvref_t<decltype(detail::deref(std::declval<const Locator&>()))>;

public:
    using Element = typename Source::Element;
    static constexpr bool kWatchable = false;

    explicit NotifierHandle(Locator locator) : m_locator(std::move(locator)) {}

    Element& obtain(detail::ContainerCore& core) const { return source().obtain(core); }
    Element* find(const detail::ContainerCore& core) const { return source().find(core); }
    static auto& valueOf(Element& element) { return element.notifier(); }

private:
    const Source& source() const { return detail::deref(m_locator); }

    Locator m_locator;
};

// A provider of a Notifier N, whose value is N's state: ref.watch(provider) gives the
// state, ref.read(provider.notifier()) the notifier. The default factory makes N with its
// default constructor; tests override it with overrideWith([] { return make_unique<Fake>(); }).
template <typename N>
class NotifierProvider : public detail::ProviderDefinition<detail::NotifierKind<N>> {
    using Base = detail::ProviderDefinition<detail::NotifierKind<N>>;

public:
    using Kind = detail::NotifierKind<N>;
    using typename Base::Build;

    NotifierProvider() : Base([] { return std::make_unique<N>(); }, nullptr, false) {}
    explicit NotifierProvider(const char* name) : Base([] { return std::make_unique<N>(); }, name, false) {}
    explicit NotifierProvider(Build factory, const char* name = nullptr) : Base(std::move(factory), name, false) {}

    NotifierHandle<const NotifierProvider*> notifier() const { return NotifierHandle<const NotifierProvider*>(this); }

protected:
    NotifierProvider(Build factory, const char* name, bool autoDispose) : Base(std::move(factory), name, autoDispose) {}
};

// A NotifierProvider disposed (with its notifier) once nothing watches or listens to it.
template <typename N>
class AutoDisposeNotifierProvider : public NotifierProvider<N> {
    using Build = typename NotifierProvider<N>::Build;

public:
    AutoDisposeNotifierProvider() : NotifierProvider<N>([] { return std::make_unique<N>(); }, nullptr, true) {}
    explicit AutoDisposeNotifierProvider(const char* name)
        : NotifierProvider<N>([] { return std::make_unique<N>(); }, name, true) {}
    explicit AutoDisposeNotifierProvider(Build factory, const char* name = nullptr)
        : NotifierProvider<N>(std::move(factory), name, true) {}
};

} // namespace ravolin
