#pragma once

#include "core/async/lifetime.h"

#include <QCoroTask>
#include <QObject>

class QWidget;

namespace ravolin {

class ProviderContainer;
class SubmitGuard;

// The two account actions of the me tab, one at a time under the tab's submit guard:
// signing out, and deleting the account once both questions were confirmed. While
// either runs the guard is busy, so both are refused; deleteRunning() tells which one
// runs, so that only its row shows the spinner. Failures are the guard's to show.
class AccountActions final : public QObject {
    Q_OBJECT
public:
    // A child of screen, which asks the questions and owns guard.
    AccountActions(QWidget* screen, SubmitGuard& guard, ProviderContainer& container);

    // From the moment both questions were confirmed until the deletion has ended, in
    // every outcome.
    bool deleteRunning() const { return m_deleteRunning; }

    QCoro::Task<> signOut();
    QCoro::Task<> deleteAccount();

signals:
    void changed();

private:
    void setDeleteRunning(bool running);

    QWidget* m_screen;
    SubmitGuard& m_guard;
    ProviderContainer& m_container;
    bool m_deleteRunning = false;
    // Last: cut before the other members go.
    Lifetime m_lifetime;
};

} // namespace ravolin
