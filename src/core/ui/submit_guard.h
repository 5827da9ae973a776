#pragma once

#include "core/async/timer_factory.h"
#include "core/ui/cooldown_timer.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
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
    // Lives with screen, which gives the texts of failures. The guard counts as shown
    // while screen lives and dispose() has not been called.
    SubmitGuard(QWidget* screen, std::shared_ptr<TimerFactory> timers);
    ~SubmitGuard() override;

    CooldownTimer& cooldown() { return *m_cooldown; }
    bool busy() const { return m_busy; }
    // The text of the last failure; none while there is nothing to show.
    const std::optional<QString>& errorText() const { return m_errorText; }
    // Neither busy nor cooling down: submit buttons are enabled by it.
    bool canSubmit() const;
    bool isShown() const { return !m_disposed && m_screen; }

    // Runs action unless the guard is busy or cooling down; true when the action ran and
    // succeeded. A failure becomes the error text and, when it carries a retry-after,
    // the cooldown; only failures that point at a bug are logged ("SubmitGuard: " +
    // their type). When the screen is gone by then, the outcome changes nothing.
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

    QPointer<QWidget> m_screen;
    std::shared_ptr<TimerFactory> m_timerFactory;
    std::unique_ptr<CooldownTimer> m_cooldown;
    // The screen's further countdowns.
    std::vector<std::unique_ptr<CooldownTimer>> m_timers;
    bool m_busy = false;
    std::optional<QString> m_errorText;
    bool m_disposed = false;
};

} // namespace ravolin
