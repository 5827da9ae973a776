/*
 * Stores the new session state before signalling, so listeners read the new value.
 */
#include "app/router/router_refresh.h"

namespace ravolin {

void RouterRefresh::setValue(SessionState next) {
    if (next == m_value) {
        return;
    }
    m_value = std::move(next);
    emit changed();
}

} // namespace ravolin
