#pragma once

#include <memory>

namespace ravolin {

namespace detail {
struct OverrideAccess;
}

// One entry of a container's override list: a provider (or a whole family) whose build
// is replaced in that container. Made by the providers' overrideWith / overrideWithValue.
class Override {
public:
    // The provider or family this entry replaces.
    const void* origin() const { return m_origin; }

private:
    friend struct detail::OverrideAccess;
    Override(const void* origin, std::shared_ptr<const void> build) : m_origin(origin), m_build(std::move(build)) {}

    const void* m_origin;
    // The replacement build; its type is the build type of the provider at m_origin.
    std::shared_ptr<const void> m_build;
};

namespace detail {

struct OverrideAccess {
    static Override make(const void* origin, std::shared_ptr<const void> build) {
        return Override(origin, std::move(build));
    }
    static const std::shared_ptr<const void>& build(const Override& entry) { return entry.m_build; }
};

} // namespace detail
} // namespace ravolin
