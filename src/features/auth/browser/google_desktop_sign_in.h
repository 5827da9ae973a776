#pragma once

#include "core/async/cancel_token.h"
#include "core/async/clock.h"
#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "features/auth/browser/browser_sign_in_settings.h"

#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

namespace ravolin {

class HttpTransport;
class LinkLauncher;

// Google sign-in in the user's browser: the OAuth authorisation-code flow with PKCE,
// redirected to a listener on 127.0.0.1, then the code and verifier exchanged for an
// ID token at Google's token endpoint. The state and the verifier come from the
// system's secure random source; neither they, the code nor any token is logged. A flow
// that is destroyed while it runs closes its listener and ends quietly.
class GoogleDesktopSignIn {
public:
    GoogleDesktopSignIn(GoogleSignInSettings settings, std::shared_ptr<LinkLauncher> urlOpener,
                        std::shared_ptr<TimerFactory> timers, std::shared_ptr<Clock> clock);
    ~GoogleDesktopSignIn();
    GoogleDesktopSignIn(const GoogleDesktopSignIn&) = delete;
    GoogleDesktopSignIn& operator=(const GoogleDesktopSignIn&) = delete;

    // Google's ID token; none when the browser could not be opened, the user gave no
    // consent, the wait timed out or the flow was cancelled. Fails with the token
    // request's HttpFailure, or BrowserSignInError when the answer holds no ID token
    // (or the settings are missing, or the loopback port cannot be opened).
    QCoro::Task<std::optional<QString>> start();

    // Ends the running flow with none at once: its listener closes, and a token request
    // on the wire is aborted.
    void cancel();

    // How long the flow waits for the browser to come back.
    static constexpr std::chrono::seconds kTimeout{300};
    // Longest wait for the token endpoint's connection to stand.
    static constexpr std::chrono::milliseconds kConnectTimeout{15000};
    // Longest wait for the next bytes of the token endpoint's answer.
    static constexpr std::chrono::milliseconds kReceiveTimeout{15000};

private:
    struct Attempt;

    QCoro::Task<std::optional<QString>> run(std::shared_ptr<Attempt> attempt);
    QCoro::Task<QString> requestIdToken(QString code, QString redirectUri, QString codeVerifier, CancelToken cancelToken);

    GoogleSignInSettings m_settings;
    std::shared_ptr<LinkLauncher> m_urlOpener;
    std::shared_ptr<TimerFactory> m_timers;
    std::unique_ptr<HttpTransport> m_tokenClient;
    // The flow now waiting, which cancel() ends; a newer start replaces it.
    std::weak_ptr<Attempt> m_pending;
    // Last: cut before the other members go.
    Lifetime m_lifetime;
};

} // namespace ravolin
