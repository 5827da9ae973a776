/*
 * Registers, refreshes and deletes the push token through coroutines chained on one shared future,
 * so that no two overlap. They work on a shared state object that the controller only co-owns.
 * start() connects the renewals and queues the first sync; unregister() first marks the state
 * disposed, which turns waiting registrations into no-ops, then queues the deletion behind them.
 * The provider makes a controller for a signed-in user and adds unregister() to the sign-out
 * hooks.
 */
#include "features/notifications/push_token_controller.h"

#include "core/async/cancelled.h"
#include "core/async/time_providers.h"
#include "core/async/until.h"
#include "core/util/log.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/data/sign_out_hooks.h"
#include "features/notifications/devices_api.h"
#include "features/notifications/push_service.h"

namespace ravolin {

// What the queued operations touch: they hold it, never the controller, so that a
// deletion still queued when the sign-out stopped waiting runs on after the controller.
struct PushTokenState {
    std::shared_ptr<PushService> push;
    std::shared_ptr<DevicesApi> devices;
    std::shared_ptr<Clock> clock;
    // The token seen last, whether or not the backend took it. It stands in when the service gives
    // none.
    std::optional<QString> lastToken;
    // Set together with registeredAt, and only after the backend accepted the token. A deletion
    // clears this one alone, which is enough to make the next sync see nothing fresh.
    std::optional<QString> registeredToken;
    std::optional<QDateTime> registeredAt;
    // Set by dispose and never reset. Registration checks it and deletion does not, which is why a
    // deletion can still run after disposal.
    bool disposed = false;
    // The last operation queued; each one starts once the one before has ended.
    SharedFuture<void> tail;
};

namespace {

using namespace Qt::StringLiterals;
using State = std::shared_ptr<PushTokenState>;
using Operation = std::function<QCoro::Task<>(State)>;

// The parameters are taken by value because the coroutine outlives its caller: references would
// dangle after the first suspension. The operation also stays in this frame while its task runs.
QCoro::Task<> runAfter(SharedFuture<void> previous, State state, Operation operation) {
    // Never fails: every operation before this one was caught below.
    co_await previous;
    try {
        co_await operation(state);
    } catch (...) {
        // Catches what an operation did not handle itself. The future then completes normally, so
        // the next operation still starts.
        logLine(u"push: "_s + errorTypeName(std::current_exception()));
    }
}

SharedFuture<void> enqueue(const State& state, Operation operation) {
    // The old tail is handed over before the new one replaces it: with A, B and C queued at once,
    // B waits for A and C for B. The caller gets the future of its own operation.
    state->tail = share(runAfter(state->tail, state, std::move(operation)));
    return state->tail;
}

QCoro::Task<> registerToken(State state, QString token) {
    // Noted before any check or request, so a deletion knows the token even when its registration
    // fails.
    state->lastToken = token;
    const std::optional<QString> platform = state->push->platformName();
    // Checked when the operation runs, not when it was queued. A registration already past this
    // point finishes, and the deletion queued behind it removes its token.
    if (state->disposed || !platform) {
        co_return;
    }
    try {
        co_await state->devices->registerToken(token, *platform);
    } catch (...) {
        // The registration stays as it was: the next sync tries again.
        logFailure(u"push: token not registered"_s, std::current_exception());
        co_return;
    }
    state->registeredToken = token;
    state->registeredAt = state->clock->now();
}

QCoro::Task<> syncToken(State state) {
    std::optional<QString> token;
    // A failed read and an empty answer are treated alike: both fall back to the last known token
    // below.
    try {
        token = co_await state->push->token();
    } catch (...) {
        logFailure(u"push: no token yet"_s, std::current_exception());
    }
    if (!token) {
        token = state->lastToken;
    }
    state->lastToken = token;
    if (!token) {
        co_return;
    }
    // The lifetime is 86,400,000 ms. The same token after 23 hours 59 minutes is 86,340,000 ms old
    // and fresh; at exactly 24 hours the comparison fails and it is registered again.
    const bool fresh = token == state->registeredToken && state->registeredAt &&
                       state->registeredAt->msecsTo(state->clock->now()) <
                           std::chrono::milliseconds(PushTokenController::kRegistrationLifetime).count();
    if (!fresh) {
        co_await registerToken(state, *token);
    }
}

QCoro::Task<> deleteToken(State state) {
    // The last known token covers a registration that reported a failure, since the request may
    // still have reached the backend.
    const std::optional<QString> token = state->registeredToken ? state->registeredToken : state->lastToken;
    if (!token) {
        co_return;
    }
    try {
        co_await state->devices->unregisterToken(*token);
    } catch (...) {
        logFailure(u"push: token not deleted"_s, std::current_exception());
        co_return;
    }
    state->registeredToken.reset();
}

std::optional<qint64> signedInUserId(const SessionState& state) {
    const auto* signedIn = std::get_if<SignedIn>(&state);
    return signedIn ? std::optional<qint64>(signedIn->account.id) : std::nullopt;
}

} // namespace

PushTokenController::PushTokenController(std::shared_ptr<PushService> push, std::shared_ptr<DevicesApi> devices,
                                         std::shared_ptr<Clock> clock, std::shared_ptr<TimerFactory> timers)
    : m_state(std::make_shared<PushTokenState>()), m_timers(std::move(timers)) {
    m_state->push = std::move(push);
    m_state->devices = std::move(devices);
    m_state->clock = std::move(clock);
    // The chain starts from a completed future, so the first operation has nothing to wait for.
    Completer<void> idle;
    idle.complete();
    m_state->tail = idle.future();
}

PushTokenController::~PushTokenController() {
    dispose();
}

void PushTokenController::start() {
    if (m_started || m_state->disposed) {
        return;
    }
    m_started = true;
    PushService* push = m_state->push.get();
    // A renewed token is registered at once, however fresh the last registration is.
    m_refreshes = QObject::connect(push, &PushService::tokenRefreshed, [state = m_state](const QString& token) {
        enqueue(state, [token](State queued) { return registerToken(std::move(queued), token); });
    });
    m_refreshFailures = QObject::connect(push, &PushService::tokenRefreshFailed, [](const std::exception_ptr& failure) {
        logFailure(u"push: token refresh failed"_s, failure);
    });
    sync();
}

SharedFuture<void> PushTokenController::sync() {
    return enqueue(m_state, syncToken);
}

QCoro::Task<> PushTokenController::unregister(std::chrono::milliseconds timeout) {
    // Must come before the deletion is queued: otherwise a renewal could queue a registration
    // behind it and bring the token back.
    dispose();
    const SharedFuture<void> deletion = enqueue(m_state, deleteToken);
    // A copy in the coroutine's frame keeps the factory alive through the wait, even if the
    // controller is destroyed meanwhile.
    const std::shared_ptr<TimerFactory> timers = m_timers;
    try {
        co_await withTimeout(deletion, timeout, *timers);
    } catch (const TimedOut&) {
        // The sign-out goes on; the deletion ends, or fails and logs, on its own.
    }
}

void PushTokenController::dispose() {
    m_state->disposed = true;
    // The renewal handler owns the state and the state owns the service that stores the handler;
    // disconnecting breaks that circle. Repeated calls are harmless, and they do happen: from
    // unregister, the provider and the destructor.
    QObject::disconnect(m_refreshes);
    QObject::disconnect(m_refreshFailures);
}

std::optional<QString> PushTokenController::registeredToken() const {
    return m_state->registeredToken;
}

const Provider<std::shared_ptr<PushTokenController>> pushTokenControllerProvider{
    [](Ref& ref) -> std::shared_ptr<PushTokenController> {
        // Only the user's id is selected, so the controller depends on who is signed in and not on
        // other account details.
        if (!ref.select(sessionControllerProvider, signedInUserId)) {
            return nullptr;
        }
        auto controller = std::make_shared<PushTokenController>(ref.read(pushServiceProvider), ref.read(devicesApiProvider),
                                                                ref.read(clockProvider), ref.read(timerFactoryProvider));
        const std::shared_ptr<SignOutHooks> hooks = ref.read(signOutHooksProvider);
        // The hook owns the controller, which keeps it alive for the sign-out; removing the hook
        // on disposal lets go of it. The controller is returned unstarted: renewals are followed
        // only after start().
        const SignOutHooks::HookId hook = hooks->add([controller] { return controller->unregister(); });
        ref.onDispose([hooks, hook, controller] {
            hooks->remove(hook);
            controller->dispose();
        });
        return controller;
    },
    "pushTokenControllerProvider"};

} // namespace ravolin
