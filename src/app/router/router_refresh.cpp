#include "app/router/router_refresh.h"

namespace ravolin {

void RouterRefresh::setValue(SessionKind next) {
    if (next == m_value) {
        return;
    }
    m_value = next;
    emit changed();
}

} // namespace ravolin
