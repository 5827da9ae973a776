/*
 * Runs a screen's submit actions one at a time and turns their outcome into a busy state, an error
 * text and, for failures that name a wait, a cooldown. submit() refuses to start while an action
 * runs or the cooldown counts, then awaits the action and sorts its failure. The timers' changes
 * are passed on as changed(), so a listener has one signal to follow. dispose() cuts the lifetime
 * and lets go of the timers.
 */
#include "core/ui/submit_guard.h"

#include "core/async/outcome_of.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_error.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include <QWidget>
#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <variant>

namespace ravolin {

namespace {

// A failure that points at a bug in the app rather than at the world (a refused
// request, an unreadable file): the guard logs only these. The app's own failure types
// are of the second kind, except its state and unsupported-operation errors.
bool isProgrammingError(const std::exception_ptr& failure) {
    // The first matching handler wins, so the exceptions to a rule stand before the general type.
    // std::out_of_range is a logic_error and gives true, while std::runtime_error falls through to
    // std::exception and gives false.
    try {
        std::rethrow_exception(failure);
    } catch (const StateError&) {
        return true;
    } catch (const UnsupportedError&) {
        return true;
    } catch (const Error&) {
        return false;
    } catch (const std::logic_error&) {
        return true;
    } catch (const std::bad_cast&) {
        return true;
    } catch (const std::bad_optional_access&) {
        return true;
    } catch (const std::bad_variant_access&) {
        return true;
    } catch (const std::bad_function_call&) {
        return true;
    } catch (const std::bad_weak_ptr&) {
        return true;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        return true;
    }
}

// An action that ended because its own owner went: nothing to show.
bool isLostOwner(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const LifetimeEnded&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

SubmitGuard::SubmitGuard(QWidget* screen, std::shared_ptr<TimerFactory> timers)
    : QObject(screen), m_screen(screen), m_timerFactory(std::move(timers)),
      m_cooldown(std::make_unique<CooldownTimer>(m_timerFactory)) {
    follow(*m_cooldown);
}

SubmitGuard::~SubmitGuard() {
    dispose();
}

void SubmitGuard::setErrorText(std::optional<QString> text) {
    if (text == m_errorText) {
        return;
    }
    m_errorText = std::move(text);
    emit changed();
}

bool SubmitGuard::canSubmit() const {
    return !m_busy && m_cooldown->remaining() < 1;
}

// Gives true only when the action ended without failure; a refused start, a failure and a lost
// owner all give false.
QCoro::Task<bool> SubmitGuard::submit(std::function<QCoro::Task<>()> action) {
    if (!isShown() || !canSubmit()) {
        co_return false;
    }
    // Set before the action is awaited, so a second tap in the meantime finds canSubmit() false.
    m_busy = true;
    m_errorText.reset();
    emit changed();

    const std::exception_ptr failure = (co_await m_lifetime.guard(outcomeOf(std::move(action)))).failure;
    if (!failure || isLostOwner(failure)) {
        setBusy(false);
        co_return !failure;
    }
    try {
        if (isProgrammingError(failure)) {
            logLine(QStringLiteral("SubmitGuard: ") + errorTypeName(failure));
        }
        const FailureText shown = describeFailure(appLocalizationsOf(m_screen), failure);
        m_errorText = shown.text;
        emit changed();
        // The cooldown starts while the guard is still busy, so no moment between the two lets a
        // submit through.
        if (shown.retryAfter) {
            m_cooldown->start(std::min(*shown.retryAfter, kRetryAfterCap));
        }
    } catch (...) {
        // Describing the failure can throw too; without this release the guard would stay busy and
        // refuse later submits.
        setBusy(false);
        throw;
    }
    setBusy(false);
    co_return false;
}

CooldownTimer& SubmitGuard::addTimer() {
    // The list holds pointers, so the returned reference stays good when the list grows.
    auto& timer = *m_timers.emplace_back(std::make_unique<CooldownTimer>(m_timerFactory));
    follow(timer);
    // The caller gets a timer even after the lifetime was cut, but one that is already disposed.
    if (m_lifetime.isCut()) {
        timer.dispose();
    }
    return timer;
}

void SubmitGuard::dispose() {
    m_lifetime.cut();
    stopFollowing(*m_cooldown);
    for (const auto& timer : m_timers) {
        stopFollowing(*timer);
    }
}

void SubmitGuard::follow(CooldownTimer& timer) {
    connect(&timer, &CooldownTimer::changed, this, &SubmitGuard::changed);
}

void SubmitGuard::stopFollowing(CooldownTimer& timer) {
    // Disconnects first, so that nothing the timer signals while it is disposed reaches this
    // guard's listeners.
    disconnect(&timer, nullptr, this, nullptr);
    timer.dispose();
}

void SubmitGuard::setBusy(bool busy) {
    m_busy = busy;
    emit changed();
}

} // namespace ravolin
