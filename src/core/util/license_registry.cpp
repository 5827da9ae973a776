/*
 * Keeps callbacks in the order they were added and joins their results on request; collect stores
 * nothing, so another call runs the sources again.
 */
#include "core/util/license_registry.h"

namespace ravolin {

LicenseRegistry& LicenseRegistry::instance() {
    static LicenseRegistry registry;
    return registry;
}

void LicenseRegistry::addSource(Source source) {
    m_sources.append(std::move(source));
}

QList<LicenseEntry> LicenseRegistry::collect() const {
    QList<LicenseEntry> entries;
    for (const Source& source : m_sources) {
        entries.append(source());
    }
    return entries;
}

void LicenseRegistry::reset() {
    m_sources.clear();
}

} // namespace ravolin
