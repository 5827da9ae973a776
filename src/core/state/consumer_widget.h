#pragma once

#include "core/async/lifetime.h"
#include "core/state/consumer.h"

#include <QWidget>

namespace ravolin {

// A widget that reads the container through its own Consumer. A subclass builds its
// children in its constructor, then calls rebuildNow() once; rebuild() updates the
// children (texts, visibility, enabled state) and runs again after anything it watched
// changed. Its own changes (slots, finished requests, a language change) call
// requestRebuild(), which coalesces with every other change of the turn.
class ConsumerWidget : public QWidget {
public:
    explicit ConsumerWidget(ProviderContainer& container, QWidget* parent = nullptr);
    // The container of the ProviderScope above parent.
    explicit ConsumerWidget(QWidget* parent);

    void rebuildNow() { m_consumer.rebuildNow(); }
    void requestRebuild() { m_consumer.requestRebuild(); }

protected:
    virtual void rebuild() = 0;

    template <typename P>
    decltype(auto) watch(const P& provider) {
        return m_consumer.watch(provider);
    }
    template <typename P, typename F>
        requires detail::ComparableSelection<P, F>
    auto select(const P& provider, F selector) {
        return m_consumer.select(provider, std::move(selector));
    }
    template <typename P, typename F>
    void listen(const P& provider, F onChange, bool fireImmediately = false) {
        m_consumer.listen(provider, std::move(onChange), fireImmediately);
    }
    template <typename P>
    decltype(auto) read(const P& provider) {
        return m_consumer.read(provider);
    }

    ProviderContainer& container() const { return m_consumer.container(); }
    Consumer& consumer() { return m_consumer; }
    // Cut when the widget is destroyed: the widget's coroutines await through it.
    const Lifetime& lifetime() const { return m_lifetime; }

private:
    Consumer m_consumer;
    Lifetime m_lifetime;
};

} // namespace ravolin
