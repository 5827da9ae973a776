/*
 * Ties the lifetime of the core's values to the container object.
 */
#include "core/state/provider_container.h"

namespace ravolin {

ProviderContainer::ProviderContainer(const std::vector<Override>& overrides)
    : m_core(std::make_shared<detail::ContainerCore>(*this, overrides)) {}

ProviderContainer::~ProviderContainer() {
    // Explicit, since dropping a shared pointer need not destroy the core.
    m_core->disposeAll();
}

} // namespace ravolin
