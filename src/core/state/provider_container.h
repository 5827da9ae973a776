#pragma once

#include "core/state/async_notifier.h"
#include "core/state/async_provider.h"
#include "core/state/family.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/ref.h"
#include "core/state/stream_provider.h"

#include <QCoroTask>
#include <memory>
#include <vector>

namespace ravolin {

namespace detail {

template <typename T>
QCoro::Task<T> awaitHolding(SharedFuture<T> future, Subscription hold) {
    co_return co_await future;
}

} // namespace detail

// In use:
//
//   // Definitions are immutable globals beside what they provide; the name is for messages.
//   inline const Provider<std::shared_ptr<Foo>> fooProvider{
//       [](Ref& ref) { return std::make_shared<Foo>(ref.watch(barProvider)); }, "fooProvider"};
//   inline const NotifierProvider<AppSettingsNotifier> appSettingsProvider{"appSettingsProvider"};
//   inline const AutoDisposeAsyncProvider<QList<User>> friendsProvider{
//       [](Ref& ref) -> QCoro::Task<QList<User>> { co_return co_await ...; }, "friendsProvider"};
//   inline const AutoDisposeFamily<Provider<CancelToken>, QString> screenCancelTokenProvider{...};
//
//   // One container per app run, with its ordered overrides.
//   ProviderContainer container{{sharedPreferencesProvider.overrideWithValue(store)}};
//   container.read(appSettingsProvider.notifier()).setThemeMode(ThemeMode::dark);
//
// Screens read it through a Consumer (consumer.h). Everything runs on the UI thread.
//
// The values of all providers for one app run (or one test). Built with an ordered
// override list, in which later entries win over earlier ones for the same provider.
// Destroying it disposes every value, dependents before what they depend on.
class ProviderContainer {
public:
    explicit ProviderContainer(const std::vector<Override>& overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    // The value (or, for provider.notifier(), the notifier); rethrows a failed build.
    template <typename P>
    decltype(auto) read(const P& provider) {
        return detail::readValue(*m_core, provider);
    }

    // The data of an asynchronous provider once it has loaded, or its failure. The
    // provider is kept alive until then.
    template <typename P>
    auto readFuture(const P& provider) {
        auto& element = detail::obtainFresh(*m_core, provider);
        return detail::awaitHolding(element.future(), element.addListener({}, {}, false));
    }

    // Calls onChange(previous, next) at each change of provider until the subscription
    // ends; with fireImmediately, at once with no previous. onError hears of failed builds.
    template <typename P, typename F>
    [[nodiscard]] Subscription listen(const P& provider, F&& onChange, bool fireImmediately = false,
                                      ErrorListener onError = {}) {
        return detail::listenTo(*m_core, provider, std::forward<F>(onChange), fireImmediately, std::move(onError));
    }

    // Invalidates one provider, one family member, or every member of a family: what is
    // listened to is rebuilt on the next turn, anything else on its next read.
    template <typename P>
    void invalidate(const P& provider) {
        detail::invalidate(*m_core, provider);
    }

    // Invalidates provider and reads it again.
    template <typename P>
    decltype(auto) refresh(const P& provider) {
        invalidate(provider);
        return read(provider);
    }

    // Whether provider has a value in this container; never creates it.
    template <typename P>
    bool exists(const P& provider) const {
        detail::assertStateThread();
        return provider.find(*m_core) != nullptr;
    }

    detail::ContainerCore& core() const { return *m_core; }

private:
    std::shared_ptr<detail::ContainerCore> m_core;
};

} // namespace ravolin
