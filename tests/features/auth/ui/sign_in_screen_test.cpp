/*
 * Exercises the sign-in page through a whole app and a test backend: the password form, the
 * notices it shows, Google sign-in with a played browser, and the links to the other auth pages.
 * withBrowser builds options that point the Google flow at the backend, signIn fills in and
 * submits the form, and requestsTo counts what reached the backend. Faults are queued on the
 * backend before the step that is to meet them. Time is moved by hand, so the retry countdown
 * needs no real wait.
 */
#include "e2e/app_under_test.h"

#include "app/router/app_router.h"
#include "core/async/run_task.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/auth_button.h"
#include "core/ui/form_error_text.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/themed_text.h"
#include "features/auth/browser/browser_player.h"
#include "features/auth/browser/browser_sign_in_providers.h"
#include "features/auth/browser/browser_sign_in_settings.h"
#include "features/auth/ui/sign_in_screen.h"
#include "oauth/oauth_area.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using testbackend::Fault;
using testbackend::OAuthArea;

namespace {

const QString kEmail = QStringLiteral("ann@example.com");
const QString kPassword = QStringLiteral("harbour7light");

// The desktop's Google flow pointed at the backend's authorisation server, with a
// browser the test plays; the endpoints are known once the backend listens.
AppUnderTest::Options withBrowser(std::shared_ptr<BrowserPlayer> browser) {
    AppUnderTest::Options options;
    // Shared by the two lambdas below: beforeStart fills it in, and the provider's lambda copies
    // it out when the settings are asked for. The settings must therefore not be read before
    // beforeStart has run, or they come out empty.
    auto endpoints = std::make_shared<GoogleSignInSettings>();
    // The caller keeps its own pointer to the same player, so a test can see what was opened. The
    // cast gives the override the LinkLauncher type.
    options.overrides.push_back(urlOpenerProvider.overrideWithValue(std::static_pointer_cast<LinkLauncher>(browser)));
    options.overrides.push_back(googleSignInSettingsProvider.overrideWith([endpoints](Ref&) { return *endpoints; }));
    options.beforeStart = [endpoints](AppUnderTest& app) {
        app.backend().addSignInUser({.email = kEmail, .password = kPassword});
        *endpoints = GoogleSignInSettings{OAuthArea::kGoogleClientId, OAuthArea::kGoogleClientSecret,
                                          app.backend().googleAuthEndpoint(), app.backend().googleTokenEndpoint()};
    };
    return options;
}

// A path counts when it contains the fragment, and the count runs from the last clearReceived.
int requestsTo(AppUnderTest& app, const QString& fragment) {
    int count = 0;
    for (const auto& request : app.backend().received()) {
        count += request.path.contains(fragment) ? 1 : 0;
    }
    return count;
}

// An ASSERT in a helper returns from the helper alone. If the click fails, the test is marked as
// failed but goes on after the call to signIn, so later checks may fail as a result.
void signIn(AppUnderTest& app, const QString& password) {
    app.type(QStringLiteral("email"), kEmail);
    app.type(QStringLiteral("password"), password);
    ASSERT_TRUE(app.click(QStringLiteral("submit")));
}

} // namespace

TEST(SignInScreen, TheBannedNoticeGivesWayToTheErrorOfAFailedAttempt) {
    AppUnderTest app(AppUnderTest::Options{.beforeStart = [](AppUnderTest& app) {
        // The display name is needed for the sign-in to end on the chats; an account without one
        // would be sent to the profile name page first.
        app.backend().addSignInUser({.email = kEmail, .password = kPassword, .displayName = QStringLiteral("Ann")});
    }});
    runTask(app.session().signInWithPassword(kEmail, kPassword));
    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/home/chats")));
    // The server closes the account at the next request.
    app.backend().failNext(Fault::failing(QStringLiteral("/v1/me"), 403, QStringLiteral("ACCOUNT_BANNED")));
    // Saving the name serves here to make a request to /v1/me, which meets the queued 403. The
    // save throws, and the app lands on the sign-in page with the notice.
    EXPECT_ANY_THROW(runTask(app.session().saveProfileName(QStringLiteral("Ann"), std::nullopt)));
    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/sign-in")));
    auto* notice = app.shown<FormErrorText>(QStringLiteral("accountNotice"));
    ASSERT_NE(notice, nullptr);
    // The opening words are compared literally and the whole text with accountClosedMessage, so
    // the contact detail isn't repeated in the test.
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("Your account has been suspended. Contact ")));
    EXPECT_EQ(notice->text(), accountClosedMessage(AppLocalizationsEn(), AccountClosed::banned));

    signIn(app, QStringLiteral("wrong7password"));
    ASSERT_TRUE(app.waitFor([&] { return app.shown(QStringLiteral("formError")) != nullptr; }));
    EXPECT_EQ(app.shown<FormErrorText>(QStringLiteral("formError"))->text(), QStringLiteral("Wrong email or password"));
    EXPECT_EQ(app.shown(QStringLiteral("accountNotice")), nullptr);
}

TEST(SignInScreen, AnEmptyPasswordAsksForItAndSendsNothing) {
    AppUnderTest app;
    app.backend().clearReceived();
    // signIn fills in a valid address, so the empty password is the one thing the form can object
    // to.
    signIn(app, QString());
    auto* error = app.shown<ThemedText>(QStringLiteral("passwordError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Enter your password"));
    EXPECT_EQ(requestsTo(app, QStringLiteral("accounts:signInWithPassword")), 0);
    EXPECT_EQ(app.location(), QStringLiteral("/sign-in"));
}

TEST(SignInScreen, DuringARetryCountdownGoogleDoesNothingAndItsMarkIsDimmed) {
    auto browser = std::make_shared<BrowserPlayer>();
    AppUnderTest app(withBrowser(browser));
    // The lambda is called on the spot, so the retry delay can be set on the fault before it is
    // queued. The sign-in then meets a 429 that asks for 5 s, and the countdown starts from there.
    app.backend().failNext([] {
        Fault fault = Fault::failing(QStringLiteral("/v1/auth/firebase"), 429, QStringLiteral("RATE_LIMITED"));
        fault.retryAfterSeconds = 5;
        return fault;
    }());
    signIn(app, kPassword);
    auto* submit = app.shown<PrimaryActionButton>(QStringLiteral("submit"));
    ASSERT_TRUE(app.waitFor([&] { return submit->countdown() > 0; }));
    EXPECT_EQ(submit->shownText(), QStringLiteral("Try again in 5 s"));
    auto* google = app.shown<AuthButton>(QStringLiteral("google"));
    ASSERT_NE(google, nullptr);
    EXPECT_FALSE(google->isEnabled());
    // The opacity of the mark is a value apart from the enabled state, so it is checked by itself:
    // 0.38 during the countdown and 1.0 after it.
    EXPECT_DOUBLE_EQ(google->leadingOpacity(), 0.38);
    // click reports false for the disabled button. The next call goes round the button to the
    // page's own method, which has to refuse as well; the empty list shows that neither attempt
    // opened the browser.
    EXPECT_FALSE(app.click(QStringLiteral("google")));
    runTask(static_cast<SignInScreen*>(app.shown(QStringLiteral("SignInScreen")))->signInWithGoogle());
    EXPECT_TRUE(browser->opened.isEmpty());

    // Uses up the whole delay of 5 s, so both buttons come back together.
    app.time().advance(std::chrono::seconds(5));
    app.settle();
    EXPECT_TRUE(google->isEnabled());
    EXPECT_DOUBLE_EQ(google->leadingOpacity(), 1.0);
    EXPECT_EQ(submit->shownText(), QStringLiteral("Sign in"));
}

TEST(SignInScreen, CancelUnderGoogleEndsTheRunningBrowserSignIn) {
    auto browser = std::make_shared<BrowserPlayer>();
    AppUnderTest app(withBrowser(browser));
    ASSERT_EQ(app.shown(QStringLiteral("cancelGoogle")), nullptr);
    ASSERT_TRUE(app.click(QStringLiteral("google")));
    // Waits until the flow has opened the browser. The test plays no further step there, so the
    // sign-in stays pending until it is cancelled.
    browser->awaitOpened();
    app.settle();
    // The pointer is used again after the cancel, which relies on the page staying in place.
    auto* screen = static_cast<SignInScreen*>(app.shown(QStringLiteral("SignInScreen")));
    EXPECT_TRUE(screen->googleBusy());
    // The password form is locked while Google sign-in runs, so two sign-ins can't be started side
    // by side.
    EXPECT_FALSE(app.shown<QAbstractButton>(QStringLiteral("submit"))->isEnabled());
    ASSERT_TRUE(app.click(QStringLiteral("cancelGoogle")));
    ASSERT_TRUE(app.waitFor([&] { return !screen->googleBusy(); }));
    EXPECT_EQ(app.shown(QStringLiteral("cancelGoogle")), nullptr);
    // A cancelled sign-in shows no error and stays on the page.
    EXPECT_EQ(app.shown(QStringLiteral("formError")), nullptr);
    EXPECT_EQ(app.location(), QStringLiteral("/sign-in"));
    EXPECT_TRUE(std::holds_alternative<SignedOut>(app.state()));
}

TEST(SignInScreen, WithoutGoogleAndAppleNeitherTheDividerNorTheirButtonsShow) {
    {
        // The control case: with the default options all three are shown, so their absence below
        // comes from the overrides. This app is gone at the end of its scope, before the second
        // one starts.
        AppUnderTest app;
        EXPECT_NE(app.shown(QStringLiteral("orDivider")), nullptr);
        EXPECT_NE(app.shown(QStringLiteral("google")), nullptr);
        EXPECT_NE(app.shown(QStringLiteral("apple")), nullptr);
    }
    AppUnderTest app(AppUnderTest::Options{.overrides = {googleSignInAvailableProvider.overrideWithValue(false),
                                                         appleSignInAvailableProvider.overrideWithValue(false)}});
    EXPECT_EQ(app.shown(QStringLiteral("orDivider")), nullptr);
    EXPECT_EQ(app.shown(QStringLiteral("google")), nullptr);
    EXPECT_EQ(app.shown(QStringLiteral("apple")), nullptr);
    EXPECT_NE(app.shown(QStringLiteral("submit")), nullptr);
}

TEST(SignInScreen, ForgotPasswordAndCreateAnAccountPushTheirPagesOverSignIn) {
    AppUnderTest app;
    ASSERT_TRUE(app.click(QStringLiteral("forgotPassword")));
    EXPECT_EQ(app.location(), QStringLiteral("/reset-password"));
    // Two entries mean that sign-in still lies beneath the pushed page, and this is what lets pop
    // return to it for the second link.
    EXPECT_EQ(app.router().rootStack().size(), 2u);
    app.router().pop();
    app.settle();
    ASSERT_TRUE(app.click(QStringLiteral("createAccount")));
    EXPECT_EQ(app.location(), QStringLiteral("/sign-up"));
}
