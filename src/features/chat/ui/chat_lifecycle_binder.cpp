#include "features/chat/ui/chat_lifecycle_binder.h"

#include "core/ui/app_lifecycle.h"
#include "features/chat/data/chat_repository_provider.h"

namespace ravolin {

ChatLifecycleBinder::ChatLifecycleBinder(ProviderContainer& container, QWidget* home)
    : QObject(home), m_lifecycle(container.read(appLifecycleProvider)), m_consumer(container, home, [this] { rebuild(); }) {
    connect(m_lifecycle.get(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
        if (!m_repository) {
            return;
        }
        if (state == AppLifecycleState::paused) {
            m_repository->pause();
        } else if (state == AppLifecycleState::resumed) {
            m_repository->resume();
        }
    });
    m_consumer.rebuildNow();
}

void ChatLifecycleBinder::rebuild() {
    const std::shared_ptr<ChatRepository> repository = m_consumer.watch(chatRepositoryProvider);
    if (repository == m_repository) {
        return;
    }
    m_repository = repository;
    // Only a paused app waits: a window that is merely not active (one started behind
    // another) must still hear its messages, or it could never notify of them.
    if (m_repository && m_lifecycle->state() != AppLifecycleState::paused) {
        m_repository->resume();
    }
}

} // namespace ravolin
