#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/timer_factory.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QMetaObject>
#include <chrono>
#include <memory>
#include <optional>

namespace ravolin {

class DevicesApi;
class PushService;
struct PushTokenState;

// Keeps the backend's record of the device's push token current while one user is signed
// in: registers the token at the start, again when it is a day old or changed, and every
// renewed token at once; deletes it at sign-out. Nothing is stored: each start of the app
// registers once more. Registering, syncing and deleting run one at a time, in order, and
// a failure of one is logged and the next still runs. A device without push has no token,
// so nothing is ever sent.
class PushTokenController {
public:
    // How long a registered token counts as fresh.
    static constexpr std::chrono::hours kRegistrationLifetime{24};
    // How long the sign-out waits for the token's deletion.
    static constexpr std::chrono::milliseconds kUnregisterTimeout{3000};

    PushTokenController(std::shared_ptr<PushService> push, std::shared_ptr<DevicesApi> devices, std::shared_ptr<Clock> clock,
                        std::shared_ptr<TimerFactory> timers);
    // Disposes.
    ~PushTokenController();
    PushTokenController(const PushTokenController&) = delete;
    PushTokenController& operator=(const PushTokenController&) = delete;

    // Follows the token's renewals and queues a sync; only the first call of a controller
    // that is not disposed does anything.
    void start();
    // Queues a sync: the token is registered unless the same one was registered less than
    // a day ago. Completes when it has run; never fails.
    SharedFuture<void> sync();
    // The sign-out's step: disposes, then queues the deletion of the registered token (or
    // the last one known) and waits for it at most timeout; the deletion runs on after that.
    QCoro::Task<> unregister(std::chrono::milliseconds timeout = kUnregisterTimeout);
    // Stops following renewals; nothing is registered any more.
    void dispose();

    // The token the backend accepted last, or none.
    std::optional<QString> registeredToken() const;

private:
    std::shared_ptr<PushTokenState> m_state;
    std::shared_ptr<TimerFactory> m_timers;
    QMetaObject::Connection m_refreshes;
    QMetaObject::Connection m_refreshFailures;
    bool m_started = false;
};

// The signed-in user's token controller; none in every other session state. Its deletion
// is one of the sign-out's steps while it lives.
extern const Provider<std::shared_ptr<PushTokenController>> pushTokenControllerProvider;

} // namespace ravolin
