#pragma once

#include "core/async/completer.h"
#include "core/async/microtask.h"
#include "core/async/timer_factory.h"
#include "core/state/async_value.h"
#include "core/state/provider_definition.h"

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

namespace detail {

template <typename T>
QCoro::Task<T> readyTask(T value) {
    co_return value;
}

// The element of an asynchronous build (an async provider's or an async notifier's): its
// value is an AsyncValue<T>, and future() gives the outcome of the running build (or of
// the last one when none runs).
//
// A rebuild while a build runs keeps the same future, so its awaiters get the newest
// outcome; the outcome of an overtaken build is dropped, and its Ref's lifetime is cut.
// A failed build is retried on the container's timer factory as the provider's
// RetryPolicy says; a rebuild for any other reason starts the count afresh. A retry keeps
// showing the error until it has an outcome of its own.
template <typename T>
class AsyncStateElement : public StagedBuildElement<AsyncValue<T>> {
public:
    AsyncStateElement(ContainerCore& core, ProviderInfo info)
        : StagedBuildElement<AsyncValue<T>>(core, std::move(info)) {}

    SharedFuture<T> future() const { return m_pending->outcome.future(); }

    // Publishes next from outside the build's own outcome. While a build runs, its outcome
    // replaces next when it comes (its awaiters wait for it). Otherwise data or an error is
    // the new outcome: later awaiters of future() get it, watchFuture dependents rebuild,
    // and a pending retry is dropped.
    void setState(AsyncValue<T> next) {
        if (next.isLoading() || !m_pending->outcome.isCompleted()) {
            this->setValue(std::move(next));
            return;
        }
        m_retryTimer.reset();
        m_pending = std::make_shared<Pending>();
        m_pending->generation = m_generation;
        if (next.hasError()) {
            m_pending->outcome.completeError(next.error());
        } else {
            m_pending->outcome.complete(next.value());
        }
        this->setValue(std::move(next));
        this->announce(Change::NewFuture);
    }

protected:
    // Starts the coroutine of this build; the Ref stays alive until the coroutine ends.
    virtual QCoro::Task<T> startBuild(Ref& ref) = 0;
    // What the coroutine refers to besides its Ref (a build function with its captures),
    // held until it ends.
    virtual std::shared_ptr<const void> buildHolder() const { return nullptr; }

    void onDisposed() override {
        StateElement<AsyncValue<T>>::onDisposed();
        m_retryTimer.reset();
    }

private:
    // The outcome that awaiters of future() wait for, and the build it belongs to.
    struct Pending {
        Completer<T> outcome;
        std::uint64_t generation = 0;
    };

    void performBuild(Ref& ref) final {
        const bool retrying = std::exchange(m_retrying, false);
        if (!retrying) {
            m_retries = 0;
        }
        if (m_pending->outcome.isCompleted()) {
            m_pending = std::make_shared<Pending>();
            m_newFutureStaged = true;
        }
        const std::uint64_t generation = ++m_generation;
        m_pending->generation = generation;
        if (!this->hasValue()) {
            this->setValue(AsyncValue<T>::loading());
        } else if (!retrying) {
            this->setValue(this->value().asLoading());
        }
        std::optional<QCoro::Task<T>> task;
        try {
            task.emplace(startBuild(ref));
        } catch (...) {
            settle(std::nullopt, std::current_exception());
            return;
        }
        auto self = std::static_pointer_cast<AsyncStateElement>(this->shared_from_this());
        run(std::move(*task), self, m_pending, generation, buildHolder(), this->currentRefHandle());
    }

    void announceBuild() override {
        if (std::exchange(m_newFutureStaged, false)) {
            this->announce(Change::NewFuture);
        }
    }

    void releaseExtra() override { m_retryTimer.reset(); }

    // Waits for one build. It holds what the build's coroutine refers to until it ends.
    static QCoro::Task<> run(QCoro::Task<T> task, std::weak_ptr<AsyncStateElement> weak,
                             std::shared_ptr<Pending> pending, std::uint64_t generation,
                             std::shared_ptr<const void> holder, std::shared_ptr<Ref> ref) {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        auto element = weak.lock();
        if (element && !element->isDisposed()) {
            if (element->m_generation == generation) {
                element->settle(std::move(value), error);
            }
        } else if (pending->generation == generation) {
            // Disposed while loading: the awaiters still get this outcome.
            if (error) {
                pending->outcome.completeError(error);
            } else {
                pending->outcome.complete(std::move(*value));
            }
        }
    }

    void settle(std::optional<T> value, std::exception_ptr error) {
        const auto pending = m_pending;
        if (error) {
            pending->outcome.completeError(error);
            scheduleRetry(error);
            this->setValue(this->value().withError(error));
        } else {
            pending->outcome.complete(*value);
            this->setValue(AsyncValue<T>::data(std::move(*value)));
        }
    }

    void scheduleRetry(const std::exception_ptr& error) {
        const auto delay = this->info().retry.delayBefore(m_retries, error);
        if (!delay) {
            return;
        }
        ++m_retries;
        std::weak_ptr<ElementBase> weak = this->weak_from_this();
        // The retry starts on a turn of its own, outside the timer's callback.
        m_retryTimer = this->core().startTimer(*delay, [weak] {
            postMicrotask([weak] {
                if (auto element = weak.lock()) {
                    static_cast<AsyncStateElement&>(*element).retry();
                }
            });
        });
    }

    void retry() {
        if (this->isDisposed()) {
            return;
        }
        // A change since the failure rebuilds it anyway, as a fresh start.
        m_retrying = !this->needsRebuild();
        this->rebuildNow();
    }

    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
    std::uint64_t m_generation = 0;
    int m_retries = 0;
    bool m_retrying = false;
    bool m_newFutureStaged = false;
    std::unique_ptr<Timer> m_retryTimer;
};

// The element of an asynchronous provider.
template <typename T>
class AsyncElement final : public AsyncStateElement<T> {
public:
    using Build = std::function<QCoro::Task<T>(Ref&)>;

    AsyncElement(ContainerCore& core, ProviderInfo info, std::shared_ptr<const Build> build)
        : AsyncStateElement<T>(core, std::move(info)), m_build(std::move(build)) {}

private:
    QCoro::Task<T> startBuild(Ref& ref) override { return (*m_build)(ref); }
    std::shared_ptr<const void> buildHolder() const override { return m_build; }

    std::shared_ptr<const Build> m_build;
};

template <typename T>
struct AsyncKind {
    static constexpr bool kRetries = true;
    using Value = AsyncValue<T>;
    using Data = T;
    using Element = AsyncElement<T>;
    using Build = std::function<QCoro::Task<T>(Ref&)>;
    template <typename Arg>
    using FamilyBuild = std::function<QCoro::Task<T>(Ref&, const Arg&)>;

    // The argument lives in the bound function, which the running build holds, so a
    // coroutine may keep the const Arg& it is given across its awaits.
    template <typename Arg>
    static Build bind(std::shared_ptr<const FamilyBuild<Arg>> build, const Arg& arg) {
        return [build = std::move(build), arg](Ref& ref) { return (*build)(ref, arg); };
    }
};

} // namespace detail

// A provider whose build is a coroutine; its value is an AsyncValue<T> (loading, data or
// error, keeping the last data while reloading and after a failure). A failed build is
// retried as retry says (by default up to 10 times, after 200 ms doubling up to 6.4 s).
// The build awaits through ref.lifetime(), cut when a rebuild overtakes it or the provider
// is disposed.
template <typename T>
class AsyncProvider : public detail::ProviderDefinition<detail::AsyncKind<T>> {
    using Base = detail::ProviderDefinition<detail::AsyncKind<T>>;

public:
    using Kind = detail::AsyncKind<T>;
    using typename Base::Build;

    explicit AsyncProvider(Build build, const char* name = nullptr, RetryPolicy retry = {})
        : Base(std::move(build), name, false, retry) {}

    // Data at once, without a loading state.
    Override overrideWithValue(T value) const {
        return this->overrideWith([value = std::move(value)](Ref&) { return detail::readyTask(value); });
    }

protected:
    AsyncProvider(Build build, const char* name, bool autoDispose, RetryPolicy retry)
        : Base(std::move(build), name, autoDispose, retry) {}
};

// An AsyncProvider disposed once nothing watches or listens to it.
template <typename T>
class AutoDisposeAsyncProvider : public AsyncProvider<T> {
public:
    explicit AutoDisposeAsyncProvider(typename AsyncProvider<T>::Build build, const char* name = nullptr,
                                      RetryPolicy retry = {})
        : AsyncProvider<T>(std::move(build), name, true, retry) {}
};

} // namespace ravolin
