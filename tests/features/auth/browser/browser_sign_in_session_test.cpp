/*
 * Joins the session controller to the desktop's browser flows: AuthStack brings the container and
 * the backend, desktopFlows() replaces its canned answers, and a BrowserPlayer takes the place of
 * the system browser. A sign-in is started without waiting for it, the test acts on the page it
 * opened or cancels, and the session's state is read once the sign-in has ended. The player is
 * shared by the sign-ins of a test, so opened is cleared between them. The last test only reads
 * what a container offers and runs no sign-in.
 */
#include "../auth_stack.h"
#include "browser_player.h"

#include "app/provider_overrides.h"
#include "core/async/run_task.h"
#include "core/settings/key_value_store.h"
#include "features/auth/browser/browser_sign_in_providers.h"
#include "oauth/oauth_area.h"
#include "platform/plugin_registry.h"
#include "platform/secure_store.h"
#include "support/memory_secure_store.h"

#include <gtest/gtest.h>

namespace ravolin {
namespace {

using test::AuthStack;
using test::BrowserPlayer;
using testbackend::OAuthArea;
using testbackend::OAuthConsent;

// The session with the desktop's own browser flows, pointed at the test backend's
// authorisation servers, and a browser the test plays.
AuthStack::BrowserFlows desktopFlows(std::shared_ptr<BrowserPlayer> browser) {
    // The player is captured by value as a shared pointer: the flows open their pages on the same
    // object that the test plays. The backend's addresses are read from the stack when this
    // function is called, not when it is made.
    return [browser](AuthStack& stack) {
        return std::vector<Override>{
            browserSignInProvider.overrideWith(desktopBrowserSignIn),
            googleSignInCancelProvider.overrideWith(desktopGoogleSignInCancel),
            appleSignInCancelProvider.overrideWith(desktopAppleSignInCancel),
            urlOpenerProvider.overrideWithValue(std::static_pointer_cast<LinkLauncher>(browser)),
            googleSignInSettingsProvider.overrideWithValue(GoogleSignInSettings{OAuthArea::kGoogleClientId, OAuthArea::kGoogleClientSecret,
                                                                                stack.backend.googleAuthEndpoint(),
                                                                                stack.backend.googleTokenEndpoint()}),
            appleSignInSettingsProvider.overrideWithValue(
                AppleSignInSettings{OAuthArea::kAppleServiceId, stack.backend.appleRedirectUrl(), stack.backend.appleAuthEndpoint()}),
        };
    };
}

TEST(BrowserSignInSession, GoogleAndAppleThroughTheBrowserEndInASession) {
    auto browser = std::make_shared<BrowserPlayer>();
    AuthStack stack(desktopFlows(browser));
    // Consents are kept by provider, so both can be set up front without one replacing the other.
    stack.backend.oauth().setConsent(QStringLiteral("google"), OAuthConsent{QStringLiteral("g-1"), QStringLiteral("gail@example.com"), true,
                                                                            QStringLiteral("Gail"), QStringLiteral("Green"), {}});
    stack.backend.oauth().setConsent(QStringLiteral("apple"), OAuthConsent{QStringLiteral("a-1"), QStringLiteral("abe@example.com"), true,
                                                                           QStringLiteral("Abe"), QStringLiteral("Apple"), {}});
    // With nothing stored yet, restoring ends signed out, which is the state the sign-ins start
    // from.
    runTask(stack.controller().restore());
    ASSERT_EQ(stack.state(), SessionState(SignedOut{}));

    // The sign-in cannot finish until the browser has been played, so it is held as a shared
    // future and waited for afterwards.
    auto signingIn = share(stack.controller().signInWithGoogle());
    EXPECT_EQ(BrowserPlayer::get(browser->awaitOpened()).status, 200);
    runTask(signingIn.wait());
    ASSERT_TRUE(std::holds_alternative<SignedIn>(stack.state()));
    EXPECT_EQ(std::get<SignedIn>(stack.state()).account.displayName, QStringLiteral("Gail Green"));
    // Without this sign-out the Apple sign-in would start from Gail's session.
    runTask(stack.controller().signOut());

    browser->opened.clear();
    signingIn = share(stack.controller().signInWithApple());
    // A plain get is enough for Google, whose consent page redirects to the listener. Apple's page
    // holds a form instead, which has to be posted on.
    EXPECT_EQ(BrowserPlayer::submitAutoPostForm(BrowserPlayer::get(browser->awaitOpened())).status, 200);
    runTask(signingIn.wait());
    // Apple's token carries no name: the profile-name page starts with the one from "user".
    EXPECT_EQ(stack.state(), SessionState(NeedsProfileName{}));
    EXPECT_EQ(stack.authService().appleDisplayName(), QStringLiteral("Abe Apple"));
}

TEST(BrowserSignInSession, TheSignInPagesCancelEndsTheRunningSignInSignedOut) {
    auto browser = std::make_shared<BrowserPlayer>();
    AuthStack stack(desktopFlows(browser));
    runTask(stack.controller().restore());
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> signIn;
        const Provider<SignInCancelAction>& cancel;
        // The listener's port, from the page the flow opened.
        std::function<quint16(const QUrlQuery& opened)> port;
    };
    const std::vector<Case> cases{
        {"google", [&] { return stack.controller().signInWithGoogle(); }, googleSignInCancelProvider,
         [](const QUrlQuery& opened) { return quint16(QUrl(opened.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port()); }},
        {"apple", [&] { return stack.controller().signInWithApple(); }, appleSignInCancelProvider,
         [](const QUrlQuery& opened) { return quint16(opened.queryItemValue(QStringLiteral("state")).section(QLatin1Char('.'), 0, 0).toUInt()); }},
    };
    // Both cases run on one session, so the second also shows that a cancelled sign-in leaves the
    // controller able to start another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browser->opened.clear();
        const auto signingIn = share(c.signIn());
        // The cancel has to come after the page has opened: by then the flow is waiting for the
        // browser, and the port can be read from the query.
        browser->awaitOpened();
        const SignInCancelAction cancel = stack.container().read(c.cancel);
        // An action that is not set converts to false, and the assertion stops the test before it
        // is called.
        ASSERT_TRUE(cancel);
        cancel();
        // A cancel ends the sign-in normally; an exception from it would surface here and fail the
        // test.
        runTask(signingIn.wait());
        EXPECT_EQ(stack.state(), SessionState(SignedOut{}));
        EXPECT_TRUE(BrowserPlayer::refuses(c.port(browser->openedQuery())));
    }
}

TEST(BrowserSignInSession, TheDesktopOffersBothProvidersWithACancelForEach) {
    // Without the start-up overrides the cancel actions are empty, not functions that do nothing,
    // so a caller can tell that a provider has no cancel to offer.
    ProviderContainer plain;
    EXPECT_TRUE(plain.read(googleSignInAvailableProvider));
    EXPECT_FALSE(plain.read(appleSignInAvailableProvider));
    EXPECT_FALSE(plain.read(googleSignInCancelProvider));
    EXPECT_FALSE(plain.read(appleSignInCancelProvider));

    QTemporaryDir dir;
    PluginRegistry plugins;
    plugins.add<SecureStore>(std::make_shared<test::MemorySecureStore>());
    ProviderContainer desktop(startupOverrides(std::make_shared<KeyValueStore>(dir.filePath(QStringLiteral("preferences.json"))), plugins));
    EXPECT_TRUE(desktop.read(googleSignInAvailableProvider));
    EXPECT_TRUE(desktop.read(appleSignInAvailableProvider));
    EXPECT_TRUE(desktop.read(googleSignInCancelProvider));
    EXPECT_TRUE(desktop.read(appleSignInCancelProvider));
    // With nothing running, a cancel does nothing.
    desktop.read(googleSignInCancelProvider)();
}

} // namespace
} // namespace ravolin
