/*
 * Runs sign-out and account deletion as coroutines through one shared submit guard, and ties each
 * wait to this object through its lifetime. Deletion also keeps a running flag and signals when it
 * is set.
 */
#include "features/me/account_actions.h"

#include "core/state/provider_container.h"
#include "core/ui/submit_guard.h"
#include "features/auth/data/session_controller.h"
#include "features/me/delete_account_dialogs.h"

#include <QWidget>

namespace ravolin {

AccountActions::AccountActions(QWidget* screen, SubmitGuard& guard, ProviderContainer& container)
    : QObject(screen), m_screen(screen), m_guard(guard), m_container(container) {}

QCoro::Task<> AccountActions::signOut() {
    // The lambda below captures the controller and not this, so the call itself does not use this
    // object.
    SessionController& controller = m_container.read(sessionControllerProvider.notifier());
    co_await m_lifetime.guard(m_guard.submit([&controller] { return controller.signOut(); }));
}

QCoro::Task<> AccountActions::deleteAccount() {
    // Checked before the questions, so they do not open when a submit would be refused anyway.
    if (!m_guard.canSubmit()) {
        co_return;
    }
    if (!co_await m_lifetime.guard(confirmAccountDeletion(m_screen))) {
        co_return;
    }
    SessionController& controller = m_container.read(sessionControllerProvider.notifier());
    // Set only after the confirmation, so a declined question never shows as a running deletion.
    setDeleteRunning(true);
    co_await m_lifetime.guard(m_guard.submit([&controller]() -> QCoro::Task<> { co_await controller.deleteAccount(); }));
    setDeleteRunning(false);
}

void AccountActions::setDeleteRunning(bool running) {
    m_deleteRunning = running;
    emit changed();
}

} // namespace ravolin
