#pragma once

#include "core/state/async_provider.h"
#include "core/state/notifier.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <type_traits>

namespace ravolin {

namespace detail {
template <typename N>
class AsyncNotifierElement;
}

// An object that owns live data of type T: an asynchronous first build (say, a load from
// the database) and later updates (say, from the socket). Its provider publishes an
// AsyncValue<T>, with the rules of AsyncProvider: a rebuild overtakes a running build,
// whose outcome is dropped and whose Ref's lifetime is cut; awaiters of future() get the
// newest outcome; a failed build is retried as the provider's RetryPolicy says. The same
// object is built again at each rebuild.
template <typename T>
class AsyncNotifier : public detail::NotifierBase<detail::AsyncStateElement<T>> {
public:
    using Data = T;
    using State = AsyncValue<T>;

    virtual ~AsyncNotifier() = default;

    // The data of one build. ref is this build's own: await through ref.lifetime(), so
    // that an overtaken or disposed build ends there instead of touching this object.
    virtual QCoro::Task<T> build(Ref& ref) = 0;

    // The outcome of the running build, or of the last one.
    SharedFuture<T> future() const {
        this->state();
        return this->m_element->future();
    }

    // Publishes next. While a build runs, its own outcome replaces next when it comes.
    void setState(AsyncValue<T> next) { this->m_element->setState(std::move(next)); }

    // Publishes fn(data) once the newest build has its outcome (at once when it has), and
    // answers it: an update never gets lost under a load that was still running. Fails
    // with the build's failure, or with LifetimeEnded once the notifier is disposed.
    QCoro::Task<T> update(std::function<T(const T& data)> fn) {
        for (;;) {
            const SharedFuture<T> awaited = future();
            co_await this->lifetime().guard(awaited);
            // A rebuild that started meanwhile is the newest one to wait for.
            if (future() == awaited) {
                break;
            }
        }
        T next = fn(this->state().value());
        setState(AsyncValue<T>::data(next));
        co_return next;
    }

protected:
    AsyncNotifier() = default;

private:
    template <typename N>
    friend class detail::AsyncNotifierElement;
};

namespace detail {

template <typename N>
class AsyncNotifierElement final : public AsyncStateElement<typename N::Data> {
public:
    using Data = typename N::Data;
    using State = AsyncValue<Data>;
    using Build = std::function<std::unique_ptr<N>()>;
    static_assert(std::is_base_of_v<AsyncNotifier<Data>, N>, "an async notifier provider needs an AsyncNotifier");

    AsyncNotifierElement(ContainerCore& core, ProviderInfo info, std::shared_ptr<const Build> factory)
        : AsyncStateElement<Data>(core, std::move(info)), m_factory(std::move(factory)) {}

    // The notifier; fails with its creation's failure.
    N& notifier() {
        if (!m_notifier) {
            if (const std::exception_ptr& failure = this->value().error()) {
                std::rethrow_exception(failure);
            }
            throw StateError(this->name() + QStringLiteral(" has no notifier"));
        }
        return *m_notifier;
    }

private:
    QCoro::Task<Data> startBuild(Ref& ref) override {
        if (!m_notifier) {
            m_notifier = (*m_factory)();
            static_cast<AsyncNotifier<Data>&>(*m_notifier).m_element = this;
        }
        return m_notifier->build(ref);
    }

    void onDisposed() override {
        AsyncStateElement<Data>::onDisposed();
        m_notifier.reset();
    }

    std::shared_ptr<const Build> m_factory;
    std::unique_ptr<N> m_notifier;
};

template <typename N>
struct AsyncNotifierKind : NotifierKind<N> {
    static constexpr bool kRetries = true;
    using Value = AsyncValue<typename N::Data>;
    using Element = AsyncNotifierElement<N>;
};

} // namespace detail

// A provider of an AsyncNotifier N, whose value is N's AsyncValue: ref.watch(provider)
// gives the state, ref.read(provider.notifier()) the notifier. The default factory makes N
// with its default constructor; tests override it with overrideWith.
template <typename N>
class AsyncNotifierProvider : public detail::ProviderDefinition<detail::AsyncNotifierKind<N>> {
    using Base = detail::ProviderDefinition<detail::AsyncNotifierKind<N>>;

public:
    using Kind = detail::AsyncNotifierKind<N>;
    using typename Base::Build;

    explicit AsyncNotifierProvider(const char* name = nullptr, RetryPolicy retry = {})
        : Base([] { return std::make_unique<N>(); }, name, false, retry) {}
    explicit AsyncNotifierProvider(Build factory, const char* name = nullptr, RetryPolicy retry = {})
        : Base(std::move(factory), name, false, retry) {}

    NotifierHandle<const AsyncNotifierProvider*> notifier() const {
        return NotifierHandle<const AsyncNotifierProvider*>(this);
    }

protected:
    AsyncNotifierProvider(Build factory, const char* name, bool autoDispose, RetryPolicy retry)
        : Base(std::move(factory), name, autoDispose, retry) {}
};

// An AsyncNotifierProvider disposed (with its notifier) once nothing watches or listens to it.
template <typename N>
class AutoDisposeAsyncNotifierProvider : public AsyncNotifierProvider<N> {
    using Build = typename AsyncNotifierProvider<N>::Build;

public:
    explicit AutoDisposeAsyncNotifierProvider(const char* name = nullptr, RetryPolicy retry = {})
        : AsyncNotifierProvider<N>([] { return std::make_unique<N>(); }, name, true, retry) {}
    explicit AutoDisposeAsyncNotifierProvider(Build factory, const char* name = nullptr, RetryPolicy retry = {})
        : AsyncNotifierProvider<N>(std::move(factory), name, true, retry) {}
};

} // namespace ravolin
