#pragma once

#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "features/auth/browser/browser_sign_in_settings.h"
#include "features/auth/data/auth_service.h"

#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

namespace ravolin {

class LinkLauncher;
class LoopbackListener;

// Sign in with Apple in the user's browser. Apple posts its answer to a page on the
// product's web host, which sends the browser on to a listener on 127.0.0.1 whose port
// leads the state ("<port>.<random>"). The raw nonce stays in the app; Apple gets its
// hash. Neither the nonce nor the ID token is logged. A flow that is destroyed while it
// runs closes its listener and ends quietly.
class AppleDesktopSignIn {
public:
    AppleDesktopSignIn(AppleSignInSettings settings, std::shared_ptr<LinkLauncher> urlOpener, std::shared_ptr<TimerFactory> timers);
    ~AppleDesktopSignIn();
    AppleDesktopSignIn(const AppleDesktopSignIn&) = delete;
    AppleDesktopSignIn& operator=(const AppleDesktopSignIn&) = delete;

    // Apple's ID token with the raw nonce and the user's name; none when the browser
    // could not be opened, Apple sent no ID token, the wait timed out or the flow was
    // cancelled. Fails with BrowserSignInError when the settings are missing or the
    // loopback port cannot be opened.
    QCoro::Task<std::optional<AppleSignInAnswer>> start();

    // Ends the running flow with none at once by closing its listener.
    void cancel();

    // How long the flow waits for the browser to come back.
    static constexpr std::chrono::seconds kTimeout{300};

private:
    QCoro::Task<std::optional<AppleSignInAnswer>> run(std::shared_ptr<LoopbackListener> listener);

    AppleSignInSettings m_settings;
    std::shared_ptr<LinkLauncher> m_urlOpener;
    std::shared_ptr<TimerFactory> m_timers;
    // The listener now waiting, which cancel() closes; a newer start replaces it.
    std::weak_ptr<LoopbackListener> m_pending;
    // Last: cut before the other members go.
    Lifetime m_lifetime;
};

// The name Apple gives in its "user" field ({"name": {"firstName", "lastName"}}), the
// parts trimmed and joined with one blank; none when it is absent, blank, not JSON or
// of another shape. Apple sends it only at a user's first authorisation.
std::optional<QString> appleDisplayName(const QString& user);

} // namespace ravolin
