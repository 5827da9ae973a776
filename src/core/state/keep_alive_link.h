#pragma once

#include <memory>

namespace ravolin {

namespace detail {
struct KeepAliveState;
class ElementBase;
} // namespace detail

// Keeps an auto-dispose provider alive without listeners, until close() or until the
// provider's current build ends (a rebuild asks for a new link if it still wants one).
class KeepAliveLink {
public:
    KeepAliveLink() = default;

    void close();
    bool isOpen() const;

private:
    friend class detail::ElementBase;
    explicit KeepAliveLink(std::weak_ptr<detail::KeepAliveState> state) : m_state(std::move(state)) {}

    std::weak_ptr<detail::KeepAliveState> m_state;
};

} // namespace ravolin
