/*
 * Keeps the app icon's badge, the push token and the notification channels in step with the
 * signed-in home. Construction and the resume signal lead to the badge, which is cleared only in a
 * signed-in session; construction and the home's own events lead to the channels, which are
 * created only when a localized word differs from the remembered one. The badge and channel calls
 * are detached, so no handler waits for them.
 */
#include "features/notifications/push_setup_gate.h"

#include "core/async/detach.h"
#include "core/l10n/localizations_scope.h"
#include "core/state/provider_container.h"
#include "core/ui/app_lifecycle.h"
#include "features/auth/data/session_controller.h"
#include "features/notifications/app_badge.h"
#include "features/notifications/push_service.h"
#include "features/notifications/push_token_controller.h"

#include <QEvent>
#include <QWidget>

namespace ravolin {

using namespace Qt::StringLiterals;

// The home is both parent and watched widget: the gate is destroyed with it, so m_home is used
// without a null check.
PushSetupGate::PushSetupGate(ProviderContainer& container, QWidget* home)
    : QObject(home), m_container(container), m_home(home), m_lifecycle(container.read(appLifecycleProvider)) {
    connect(m_lifecycle.get(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
        if (state == AppLifecycleState::resumed) {
            onResume();
        }
    });
    home->installEventFilter(this);
    clearBadge();
    createChannels();
}

void PushSetupGate::onResume() {
    // The provider gives null while no user is signed in; a resume then queues no sync.
    if (const std::shared_ptr<PushTokenController> controller = m_container.read(pushTokenControllerProvider)) {
        // Queued without waiting: the sync never fails.
        controller->sync();
    }
    clearBadge();
}

void PushSetupGate::clearBadge() {
    if (std::holds_alternative<SignedIn>(m_container.read(sessionControllerProvider))) {
        detach(m_container.read(appBadgeProvider)->clear(), u"push: badge not cleared"_s);
    }
}

bool PushSetupGate::eventFilter(QObject* watched, QEvent* event) {
    // A widget is shown many times, but repeated events cost little: createChannels returns at
    // once while the word is the same.
    if (watched == m_home && (event->type() == QEvent::LanguageChange || event->type() == QEvent::Show)) {
        createChannels();
    }
    return QObject::eventFilter(watched, event);
}

void PushSetupGate::createChannels() {
    // Without a scope there is no language to go by. The word stays unset, so a later show or
    // language change tries again.
    if (!LocalizationsScope::find(m_home)) {
        return;
    }
    const QString word = localizedText(m_home, u"Messages"_s, u"Мессеж"_s);
    if (word == m_channelWord) {
        return;
    }
    // Remembered before the detached calls end, so another event in the meantime does not start
    // them twice. Going from "Messages" to "Мессеж" passes the check above and creates both
    // channels again.
    m_channelWord = word;
    // The word only tells a change of language: the push service names its channels.
    const std::shared_ptr<PushService> push = m_container.read(pushServiceProvider);
    detach(push->createMessagesChannel(), u"push: channel not created"_s);
    detach(push->createSocialChannel(), u"push: social channel not created"_s);
}

} // namespace ravolin
