#include "features/notifications/push_permission_gate.h"

#include "core/async/detach.h"
#include "core/state/provider_container.h"
#include "features/notifications/push_permission.h"
#include "features/notifications/push_token_controller.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace ravolin {

PushPermissionGate::PushPermissionGate(ProviderContainer& container, QWidget* content)
    : QObject(content), m_container(container), m_content(content) {
    content->installEventFilter(this);
}

bool PushPermissionGate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        m_content->removeEventFilter(this);
        // The first frame is drawn before the request; the timer goes with this object.
        QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
    }
    return QObject::eventFilter(watched, event);
}

void PushPermissionGate::afterFirstFrame() {
    if (m_content->isVisible()) {
        detach(askOnce(), QStringLiteral("push: permission not asked"));
    }
}

QCoro::Task<> PushPermissionGate::askOnce() {
    const std::shared_ptr<PushPermission> permission = m_container.read(pushPermissionProvider);
    // None while no one is signed in.
    const std::shared_ptr<PushTokenController> controller = m_container.read(pushTokenControllerProvider);
    if (co_await m_lifetime.guard(permission->askOnce()) && controller) {
        co_await m_lifetime.guard(controller->sync());
    }
}

} // namespace ravolin
