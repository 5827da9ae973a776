#pragma once

#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "core/ui/cooldown_timer.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace ravolin {

// The submit state of one screen: it runs one action at a time, keeps the busy flag and
// the text of the last failure for the screen to show, and starts the retry-after
// countdown when a failure asks for a wait. The screen rebuilds on changed().
class SubmitGuard final : public QObject {
    Q_OBJECT
public:
    // A child of screen, which gives the texts of failures. The guard counts as shown
    // until dispose() is called or it goes with its screen.
    SubmitGuard(QWidget* screen, std::shared_ptr<TimerFactory> timers);
    ~SubmitGuard() override;

    CooldownTimer& cooldown() { return *m_cooldown; }
    bool busy() const { return m_busy; }
    // The text of the last failure; none while there is nothing to show.
    const std::optional<QString>& errorText() const { return m_errorText; }
    // Shows text in place of the last failure's (none: nothing), for a refusal the screen
    // makes itself.
    void setErrorText(std::optional<QString> text);
    // Neither busy nor cooling down: submit buttons are enabled by it.
    bool canSubmit() const;
    bool isShown() const { return !m_lifetime.isCut(); }

    // Runs action unless the guard is busy or cooling down; true when the action ran and
    // succeeded. A failure becomes the error text and, when it carries a retry-after,
    // the cooldown; only failures that point at a bug are logged ("SubmitGuard: " +
    // their type). An action that ends because its own owner went (LifetimeEnded) shows
    // and logs nothing. When the guard is disposed or gone by the end, the action runs
    // on, its outcome changes nothing, and the submit ends with LifetimeEnded.
    QCoro::Task<bool> submit(std::function<QCoro::Task<>()> action);

    // A further countdown of the screen, told through changed() like the cooldown and
    // disposed with the guard.
    CooldownTimer& addTimer();

    // The screen is closing: every countdown stops and nothing changes any more.
    void dispose();

signals:
    // The busy flag, the error text or a countdown changed.
    void changed();

private:
    void follow(CooldownTimer& timer);
    void stopFollowing(CooldownTimer& timer);
    void setBusy(bool busy);

    QWidget* m_screen;
    std::shared_ptr<TimerFactory> m_timerFactory;
    std::unique_ptr<CooldownTimer> m_cooldown;
    // The screen's further countdowns.
    std::vector<std::unique_ptr<CooldownTimer>> m_timers;
    bool m_busy = false;
    std::optional<QString> m_errorText;
    // Cut by dispose(). Last: cut before the other members go.
    Lifetime m_lifetime;
};

} // namespace ravolin
