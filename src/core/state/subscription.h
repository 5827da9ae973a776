#pragma once

#include <memory>

namespace ravolin {

namespace detail {
struct ListenerBase;
template <typename V>
class StateElement;
} // namespace detail

// A listener on a provider. Closing it (or destroying it) removes the listener; once
// nothing else watches an auto-dispose provider, the provider is disposed after the
// current event. Closing is safe after the container is gone.
class Subscription {
public:
    Subscription() = default;
    ~Subscription();
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void close();
    bool isActive() const;

private:
    template <typename V>
    friend class detail::StateElement;
    explicit Subscription(std::weak_ptr<detail::ListenerBase> listener) : m_listener(std::move(listener)) {}

    std::weak_ptr<detail::ListenerBase> m_listener;
};

} // namespace ravolin
