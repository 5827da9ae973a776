#include "features/notifications/desktop_notification_listener.h"

#include "core/ui/app_lifecycle.h"
#include "features/auth/data/session_controller.h"
#include "features/chat/data/chat_repository_provider.h"

namespace ravolin {

DesktopNotificationListener::DesktopNotificationListener(ProviderContainer& container, QWidget* home)
    : QObject(home), m_lifecycle(container.read(appLifecycleProvider)), m_consumer(container, home, [this] { rebuild(); }) {
    connect(m_lifecycle.get(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
        if (m_repository) {
            m_repository->setForeground(state == AppLifecycleState::resumed);
        }
    });
    m_consumer.rebuildNow();
}

void DesktopNotificationListener::rebuild() {
    const std::shared_ptr<ChatRepository> repository = m_consumer.watch(chatRepositoryProvider);
    m_consumer.watch(sessionControllerProvider);
    if (repository == m_repository) {
        return;
    }
    m_repository = repository;
    if (m_repository) {
        m_repository->setForeground(isAppInFront(m_lifecycle->state()));
    }
}

} // namespace ravolin
