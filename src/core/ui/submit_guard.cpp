#include "core/ui/submit_guard.h"

#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_error.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "features/auth/data/auth_failure.h"

#include <QWidget>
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

// The wait a failure asks for, never longer than the app honours.
std::optional<std::chrono::seconds> retryAfterOf(const std::exception_ptr& failure) {
    std::optional<std::chrono::seconds> wait;
    try {
        std::rethrow_exception(failure);
    } catch (const AuthFailure& authFailure) {
        wait = authFailure.retryAfter();
    } catch (const ApiError& apiError) {
        wait = apiError.retryAfter();
    } catch (...) {
        return std::nullopt;
    }
    if (wait) {
        wait = std::min(*wait, kRetryAfterCap);
    }
    return wait;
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

bool SubmitGuard::canSubmit() const {
    return !m_busy && m_cooldown->remaining() < 1;
}

QCoro::Task<bool> SubmitGuard::submit(std::function<QCoro::Task<>()> action) {
    if (!isShown() || !canSubmit()) {
        co_return false;
    }
    m_busy = true;
    m_errorText.reset();
    emit changed();

    // From here on the guard may be gone with its screen: only guard is used.
    const QPointer<SubmitGuard> guard(this);
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    const auto shown = [&guard] { return guard && guard->isShown(); };
    if (!failure) {
        if (shown()) {
            guard->setBusy(false);
        }
        co_return true;
    }
    try {
        if (isProgrammingError(failure)) {
            logLine(QStringLiteral("SubmitGuard: ") + errorTypeName(failure));
        }
        if (shown()) {
            guard->m_errorText = errorMessage(appLocalizationsOf(guard->m_screen), failure);
            emit guard->changed();
            if (const auto wait = retryAfterOf(failure); wait && shown()) {
                guard->m_cooldown->start(*wait);
            }
        }
    } catch (...) {
        if (shown()) {
            guard->setBusy(false);
        }
        throw;
    }
    if (shown()) {
        guard->setBusy(false);
    }
    co_return false;
}

CooldownTimer& SubmitGuard::addTimer() {
    auto& timer = *m_timers.emplace_back(std::make_unique<CooldownTimer>(m_timerFactory));
    follow(timer);
    if (m_disposed) {
        timer.dispose();
    }
    return timer;
}

void SubmitGuard::dispose() {
    m_disposed = true;
    stopFollowing(*m_cooldown);
    for (const auto& timer : m_timers) {
        stopFollowing(*timer);
    }
}

void SubmitGuard::follow(CooldownTimer& timer) {
    connect(&timer, &CooldownTimer::changed, this, &SubmitGuard::changed);
}

void SubmitGuard::stopFollowing(CooldownTimer& timer) {
    disconnect(&timer, nullptr, this, nullptr);
    timer.dispose();
}

void SubmitGuard::setBusy(bool busy) {
    m_busy = busy;
    emit changed();
}

} // namespace ravolin
