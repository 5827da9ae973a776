#include "features/calls/call_kit/call_push_inbox.h"

namespace ravolin {

void CallPushInbox::deliver(const QJsonObject& payload) {
    if (m_handler) {
        m_handler(payload);
    } else {
        m_kept = payload;
    }
}

void CallPushInbox::setHandler(Handler handler) {
    m_handler = std::move(handler);
    if (m_handler && m_kept) {
        const QJsonObject kept = *std::exchange(m_kept, std::nullopt);
        m_handler(kept);
    }
}

void CallPushInbox::clearHandler() {
    m_handler = nullptr;
}

} // namespace ravolin
