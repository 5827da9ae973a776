/*
 * Runs Sign in with Apple through the browser and a local listener. start() opens the listener and
 * hands it to run(), which sends the user to the consent page and waits for the redirect that
 * brings the ID token. The listener is the one thing start() shares with cancel(): closing it ends
 * the wait, and the flow then answers with none.
 */
#include "features/auth/browser/apple_desktop_sign_in.h"

#include "core/ui/open_external_link.h"
#include "core/util/log.h"
#include "features/auth/browser/browser_sign_in_error.h"
#include "features/auth/browser/loopback_listener.h"
#include "features/auth/browser/oauth_query.h"
#include "features/auth/browser/redirect_error.h"
#include "features/auth/browser/sign_in_result_page.h"
#include "features/auth/browser/sign_in_tokens.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ravolin {

namespace {

// Bytes of randomness in the state after its port, and in the raw nonce: 43 characters each.
constexpr int kRandomBytes = 32;

// An absent item gives an empty string, so callers test isEmpty() to learn that there is no token.
QString idTokenOf(const QUrlQuery& query) {
    return query.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded);
}

// The wait holds its listener and the timers it runs on: it runs on to its end when the
// flow is gone.
QCoro::Task<std::optional<QUrlQuery>> awaitRedirect(std::shared_ptr<LoopbackListener> listener,
                                                    std::shared_ptr<TimerFactory> timers) {
    co_return co_await listener->awaitRedirect(AppleDesktopSignIn::kTimeout);
}

} // namespace

AppleDesktopSignIn::AppleDesktopSignIn(AppleSignInSettings settings, std::shared_ptr<LinkLauncher> urlOpener,
                                       std::shared_ptr<TimerFactory> timers)
    : m_settings(std::move(settings)), m_urlOpener(std::move(urlOpener)), m_timers(std::move(timers)) {}

// The wait can outlive this object, so closing its listener here ends it now and not at the
// timeout.
AppleDesktopSignIn::~AppleDesktopSignIn() {
    cancel();
}

QCoro::Task<std::optional<AppleSignInAnswer>> AppleDesktopSignIn::start() {
    // Checked before the listener is opened, so missing settings take no port.
    if (!m_settings.isComplete()) {
        throw BrowserSignInError(QStringLiteral("Apple sign-in is not configured"));
    }
    auto listener = std::make_shared<LoopbackListener>(*m_timers);
    listener->open();
    // Set after open() has succeeded, and weak, so that m_pending does not keep a finished flow's
    // listener alive.
    m_pending = listener;
    // The port is freed when the flow ends, however it ends.
    const struct CloseListener {
        std::shared_ptr<LoopbackListener> listener;
        ~CloseListener() { listener->close(); }
    } closeListener{listener};
    // closeListener lives in this coroutine's frame, so awaiting run() here is what keeps the port
    // open until the answer is in.
    co_return co_await run(listener);
}

QCoro::Task<std::optional<AppleSignInAnswer>> AppleDesktopSignIn::run(std::shared_ptr<LoopbackListener> listener) {
    // The redirect page finds the way back to this listener from the state alone.
    const QString state = QString::number(listener->port()) + QLatin1Char('.') + randomUrlToken(kRandomBytes);
    // Apple copies the nonce it was sent into the ID token, so whoever checks the token can hash
    // this raw value and compare the two.
    const QString rawNonce = randomUrlToken(kRandomBytes);
    // The listener must know the state before the browser opens, or a quick redirect could arrive
    // unexpected. The callback captures nothing, so it does not depend on this flow still
    // existing.
    listener->expect(state, [](const QUrlQuery& query) { return signInResultPage(!idTokenOf(query).isEmpty()); });
    // Apple requires form_post once the name or email scope is asked for, so scope and
    // response_mode must change together.
    const QUrl consentPage = withQuery(m_settings.authEndpoint, {
        {QStringLiteral("client_id"), m_settings.serviceId},
        {QStringLiteral("redirect_uri"), m_settings.redirectUrl.toString()},
        {QStringLiteral("response_type"), QStringLiteral("code id_token")},
        {QStringLiteral("response_mode"), QStringLiteral("form_post")},
        {QStringLiteral("scope"), QStringLiteral("name email")},
        {QStringLiteral("state"), state},
        {QStringLiteral("nonce"), hashedNonce(rawNonce)},
    });
    // Without a browser no redirect will come, so the flow ends here and does not wait out
    // kTimeout.
    if (!co_await m_lifetime.guard(m_urlOpener->launch(consentPage, LaunchMode::externalApplication))) {
        co_return std::nullopt;
    }
    const std::optional<QUrlQuery> redirect = co_await m_lifetime.guard(awaitRedirect(listener, m_timers));
    if (!redirect) {
        co_return std::nullopt;
    }
    const QString idToken = idTokenOf(*redirect);
    // A redirect without a token is an ordinary end: the reason goes to the log and the caller
    // gets none, not an exception.
    if (idToken.isEmpty()) {
        logLine(QStringLiteral("apple desktop sign-in: ") + redirectErrorText(*redirect, QStringLiteral("no id_token")));
        co_return std::nullopt;
    }
    co_return AppleSignInAnswer{idToken, rawNonce,
                                appleDisplayName(redirect->queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded))};
}

// When no listener is left the lock gives null and the call does nothing.
void AppleDesktopSignIn::cancel() {
    if (const std::shared_ptr<LoopbackListener> pending = m_pending.lock()) {
        pending->close();
    }
}

std::optional<QString> appleDisplayName(const QString& user) {
    if (user.isEmpty()) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(user.toUtf8(), &error);
    // After a parse failure the document is null and its object() empty, so this lookup can run
    // before the error is tested.
    const QJsonValue name = document.object().value(QStringLiteral("name"));
    if (error.error != QJsonParseError::NoError || !name.isObject()) {
        return std::nullopt;
    }
    QStringList parts;
    // The list fixes the order, first name before last. A missing or blank part is left out, so "
    // Ana " with an empty last name gives "Ana" without a trailing blank.
    for (const QString& key : {QStringLiteral("firstName"), QStringLiteral("lastName")}) {
        const QJsonValue part = name.toObject().value(key);
        if (part.isString() && !part.toString().trimmed().isEmpty()) {
            parts.append(part.toString().trimmed());
        }
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace ravolin
