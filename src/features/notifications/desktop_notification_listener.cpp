#include "features/notifications/desktop_notification_listener.h"

#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/app_lifecycle.h"
#include "features/auth/data/session_controller.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/notifications/desktop_notifier.h"
#include "features/notifications/go_to_location.h"
#include "features/notifications/system_notifications_provider.h"

namespace ravolin {

DesktopNotificationListener::DesktopNotificationListener(ProviderContainer& container, QWidget* home)
    : QObject(home), m_home(home), m_lifecycle(container.read(appLifecycleProvider)),
      m_consumer(container, home, [this] { rebuild(); }) {
    connect(m_lifecycle.get(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
        if (m_repository) {
            m_repository->setForeground(state == AppLifecycleState::resumed);
        }
    });
    m_consumer.rebuildNow();
}

DesktopNotificationListener::~DesktopNotificationListener() = default;

void DesktopNotificationListener::rebuild() {
    const std::shared_ptr<ChatRepository> repository = m_consumer.watch(chatRepositoryProvider);
    const SessionState& session = m_consumer.watch(sessionControllerProvider);
    if (repository == m_repository) {
        return;
    }
    m_repository = repository;
    if (m_repository) {
        m_repository->setForeground(isAppInFront(m_lifecycle->state()));
    }
    m_notifier.reset();
    const auto* signedIn = std::get_if<SignedIn>(&session);
    if (!m_repository || !signedIn) {
        return;
    }
    ProviderContainer& container = m_consumer.container();
    DesktopNotifier::Setup setup;
    setup.notifications = container.read(systemNotificationsProvider);
    setup.repository = m_repository;
    setup.myUserId = signedIn->account.id;
    setup.inFront = [lifecycle = m_lifecycle] { return isAppInFront(lifecycle->state()); };
    setup.texts = [home = m_home]() -> const AppLocalizations& { return appLocalizationsOf(home); };
    setup.navigate = [&container](const QString& location) { container.read(goToLocationProvider)(location); };
    setup.clock = container.read(clockProvider);
    m_notifier = std::make_unique<DesktopNotifier>(std::move(setup));
    m_notifier->start();
}

} // namespace ravolin
