/*
 * Runs a browser sign-in from end to end. start() opens the loopback listener, run() sends the
 * browser to the consent page and waits for the redirect, and requestIdToken() trades the returned
 * code for an ID token. What the steps share, the listener and the cancel token, lives in an
 * Attempt held by the running coroutines; the object keeps only a weak reference, through which
 * cancel() reaches it. The listener must be open before its port can go into the redirect address,
 * and must know the state before the browser starts.
 */
#include "features/auth/browser/google_desktop_sign_in.h"

#include "core/net/http_transport.h"
#include "core/ui/open_external_link.h"
#include "core/util/log.h"
#include "features/auth/browser/browser_sign_in_error.h"
#include "features/auth/browser/loopback_listener.h"
#include "features/auth/browser/oauth_query.h"
#include "features/auth/browser/sign_in_result_page.h"
#include "features/auth/browser/sign_in_tokens.h"
#include "features/auth/browser/redirect_error.h"

#include <QJsonObject>

namespace ravolin {

namespace {

// Bytes of randomness in the state: 43 characters.
constexpr int kStateBytes = 32;
// Bytes of randomness in the PKCE verifier: 86 characters, within the 43 to 128 allowed.
constexpr int kVerifierBytes = 64;

HttpTimeouts tokenTimeouts() {
    HttpTimeouts timeouts;
    timeouts.connect = GoogleDesktopSignIn::kConnectTimeout;
    timeouts.receive = GoogleDesktopSignIn::kReceiveTimeout;
    return timeouts;
}

} // namespace

struct GoogleDesktopSignIn::Attempt {
    // Dereferences the member, since the parameter is empty after the move. This relies on timers
    // being declared before listener; the reverse order of destruction also lets the listener
    // close while its timer factory still exists.
    explicit Attempt(std::shared_ptr<TimerFactory> attemptTimers) : timers(std::move(attemptTimers)), listener(*timers) {}
    // Held here: the listener's timeouts run on them for as long as the attempt lives.
    std::shared_ptr<TimerFactory> timers;
    LoopbackListener listener;
    CancelToken cancelToken;

    // The wait holds its attempt: it runs on to its end when the flow is gone.
    static QCoro::Task<std::optional<QUrlQuery>> awaitRedirect(std::shared_ptr<Attempt> attempt) {
        co_return co_await attempt->listener.awaitRedirect(kTimeout);
    }
};

// The token client is built from m_settings, not from the moved-out parameter, so m_settings must
// stay declared before m_tokenClient. timers is copied into its member because the transport needs
// it too.
GoogleDesktopSignIn::GoogleDesktopSignIn(GoogleSignInSettings settings, std::shared_ptr<LinkLauncher> urlOpener,
                                         std::shared_ptr<TimerFactory> timers, std::shared_ptr<Clock> clock)
    : m_settings(std::move(settings)),
      m_urlOpener(std::move(urlOpener)),
      m_timers(timers),
      m_tokenClient(std::make_unique<HttpTransport>(m_settings.tokenEndpoint, tokenTimeouts(), timers, std::move(clock))) {}

GoogleDesktopSignIn::~GoogleDesktopSignIn() {
    cancel();
}

QCoro::Task<std::optional<QString>> GoogleDesktopSignIn::start() {
    if (!m_settings.isComplete()) {
        throw BrowserSignInError(QStringLiteral("Google sign-in is not configured"));
    }
    auto attempt = std::make_shared<Attempt>(m_timers);
    attempt->listener.open();
    // Set after open(), which can throw: a failed start leaves m_pending as it was. Being weak, it
    // empties by itself once the flow lets go of the attempt.
    m_pending = attempt;
    // The port is freed when the flow ends, however it ends.
    const struct CloseListener {
        std::shared_ptr<Attempt> attempt;
        ~CloseListener() { attempt->listener.close(); }
    } closeListener{attempt};
    // Awaiting run() here keeps closeListener alive in this frame until run() has ended with a
    // value or an exception.
    co_return co_await run(attempt);
}

QCoro::Task<std::optional<QString>> GoogleDesktopSignIn::run(std::shared_ptr<Attempt> attempt) {
    const QString redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(attempt->listener.port());
    const QString state = randomUrlToken(kStateBytes);
    const QString codeVerifier = randomUrlToken(kVerifierBytes);
    // Comes before the launch: until expect() is called the listener answers every request with
    // 400, even the right one. The page depends on the code alone, so a redirect with the right
    // state but only an "error" shows the cancelled text.
    attempt->listener.expect(state, [](const QUrlQuery& query) {
        return signInResultPage(!query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).isEmpty());
    });
    // Only the challenge travels through the browser. The verifier stays in this frame until the
    // token request, so a code seen on its way back cannot be redeemed without it.
    const QUrl consentPage = withQuery(m_settings.authEndpoint, {
        {QStringLiteral("client_id"), m_settings.clientId},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QStringLiteral("openid email profile")},
        {QStringLiteral("code_challenge"), pkceCodeChallenge(codeVerifier)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), state},
        {QStringLiteral("prompt"), QStringLiteral("select_account")},
    });
    if (!co_await m_lifetime.guard(m_urlOpener->launch(consentPage, LaunchMode::externalApplication))) {
        co_return std::nullopt;
    }
    const std::optional<QUrlQuery> redirect = co_await m_lifetime.guard(Attempt::awaitRedirect(attempt));
    if (!redirect) {
        co_return std::nullopt;
    }
    // Decoded fully because formEncoded() encodes it again: "4%2Fab" is read as "4/ab" and sent as
    // "4%2Fab", where an undecoded value would go out as "4%252Fab".
    const QString code = redirect->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        logLine(QStringLiteral("google desktop sign-in: ") + redirectErrorText(*redirect, QStringLiteral("no code")));
        co_return std::nullopt;
    }
    try {
        co_return co_await m_lifetime.guard(requestIdToken(code, redirectUri, codeVerifier, attempt->cancelToken));
    } catch (const HttpFailure&) {
        // A request ended by cancel() also surfaces as HttpFailure. The token tells the two apart:
        // cancelled becomes none, a real failure goes on to the caller.
        if (!attempt->cancelToken.isCancelled()) {
            throw;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<QString> GoogleDesktopSignIn::requestIdToken(QString code, QString redirectUri, QString codeVerifier,
                                                         CancelToken cancelToken) {
    const QByteArray form = formEncoded({
        {QStringLiteral("code"), code},
        {QStringLiteral("client_id"), m_settings.clientId},
        {QStringLiteral("client_secret"), m_settings.clientSecret},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code_verifier"), codeVerifier},
    });
    HttpRequest request{QByteArrayLiteral("POST"), QString(), {}, {}, std::nullopt,
                        HttpRequest::RawBody{QByteArrayLiteral("application/x-www-form-urlencoded"), form}};
    // A flow that is gone takes its transport with it, which ends the request.
    const HttpResponse answer = co_await m_tokenClient->send(std::move(request), std::move(cancelToken));
    // Anything but a JSON object reads as an empty object, and a missing member as undefined, so
    // the one check below covers a wrong shape, a missing token and an empty one.
    const QJsonValue idToken = answer.data.toObject().value(QStringLiteral("id_token"));
    if (!idToken.isString() || idToken.toString().isEmpty()) {
        throw BrowserSignInError(QStringLiteral("no id_token"));
    }
    co_return idToken.toString();
}

// Does not ask which step the flow is at: closing the listener ends the wait for the redirect, the
// token ends the request after it. The local shared_ptr keeps the attempt alive across both calls,
// and with no flow running there is nothing to lock.
void GoogleDesktopSignIn::cancel() {
    if (const std::shared_ptr<Attempt> pending = m_pending.lock()) {
        pending->listener.close();
        pending->cancelToken.cancel(QStringLiteral("google sign-in cancelled"));
    }
}

} // namespace ravolin
