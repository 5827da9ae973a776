/*
 * Runs the Google sign-in flow over real HTTP: the flow opens a consent page on a BrowserPlayer,
 * the browser's redirect brings a code to the flow's loopback listener, and the flow trades that
 * code at the token endpoint for the id_token it answers. The tests end this path at its different
 * stages and check what the caller gets, what is logged and that the port is free again. Consents
 * and faults are set on the backend before the request they are meant for. Time is fake and moves
 * only when a test advances it.
 */
#include "browser_player.h"

#include "core/async/cancelled.h"
#include "core/async/completer.h"
#include "core/async/run_task.h"
#include "core/net/http_failure.h"
#include "features/auth/browser/browser_sign_in_error.h"
#include "features/auth/browser/google_desktop_sign_in.h"
#include "features/auth/browser/sign_in_tokens.h"
#include "identity/identity_store.h"
#include "oauth/oauth_area.h"
#include "support/fake_time.h"
#include "support/log_capture.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace ravolin {
namespace {

using test::BrowserPage;
using test::BrowserPlayer;
using testbackend::Fault;
using testbackend::OAuthArea;
using testbackend::OAuthConsent;

// The Google flow against the test backend's authorisation server and token endpoint.
struct GoogleFlow {
    // The backend starts before the flow is made, since the settings take its addresses.
    GoogleFlow() {
        backend.start();
        // The one fake time fills both time parameters, so whatever the flow measures or waits for
        // moves together when a test advances it.
        flow = std::make_shared<GoogleDesktopSignIn>(
            GoogleSignInSettings{OAuthArea::kGoogleClientId, OAuthArea::kGoogleClientSecret, backend.googleAuthEndpoint(),
                                 backend.googleTokenEndpoint()},
            browser, time, time);
    }

    // Starts the flow and waits until it has opened the consent page.
    SharedFuture<std::optional<QString>> start() {
        // Shared, so that the test can look at isCompleted() and play the browser while the flow
        // runs, and wait for the result later.
        SharedFuture<std::optional<QString>> running = share(flow->start());
        browser->awaitOpened();
        return running;
    }

    // Reads the last opened page, so it needs start() to have returned. Full decoding gives back
    // plain text, such as the address in redirect_uri.
    QString sent(const char* name) const { return browser->openedQuery().queryItemValue(QLatin1String(name), QUrl::FullyDecoded); }
    quint16 port() const { return static_cast<quint16>(QUrl(sent("redirect_uri")).port()); }
    // The loopback listener with target as path and query, as a browser would reach it.
    QUrl loopback(const QString& target) const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()) + target); }

    // The backend's initialiser uses time, so time has to be declared above it. The flow stands
    // last and is destroyed first, while the backend and the clock still exist.
    std::shared_ptr<test::FakeTime> time = std::make_shared<test::FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    std::shared_ptr<BrowserPlayer> browser = std::make_shared<BrowserPlayer>();
    std::shared_ptr<GoogleDesktopSignIn> flow;
};

TEST(GoogleDesktopSignIn, SignsInThroughTheBrowserWithPkceAndKeepsItsSecretsOutOfTheLog) {
    GoogleFlow f;
    f.backend.oauth().setConsent(QStringLiteral("google"),
                                 OAuthConsent{QStringLiteral("g-42"), QStringLiteral("gail@example.com"), true, QStringLiteral("Gail"),
                                              QStringLiteral("Green"), {}});
    // Made before the flow starts, so that lines logged while the page is being opened are
    // searched for secrets as well.
    test::LogCapture log;
    const auto running = f.start();

    const QUrl consent = f.browser->opened.last();
    EXPECT_EQ(consent.path(), QStringLiteral("/oauth/google/o/oauth2/v2/auth"));
    QStringList names;
    for (const auto& [name, value] : f.browser->openedQuery().queryItems()) {
        names.append(name);
    }
    // Compared as an ordered list, so that an extra parameter fails as surely as a missing one.
    EXPECT_EQ(names, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "code_challenge", "code_challenge_method",
                                  "state", "prompt"}));
    // The expected address is rebuilt from the port found in it, which pins down all the rest:
    // plain http, the numeric loopback address and a bare slash as path.
    EXPECT_EQ(f.sent("redirect_uri"), QStringLiteral("http://127.0.0.1:%1/").arg(f.port()));
    EXPECT_EQ(f.sent("scope"), QStringLiteral("openid email profile"));
    EXPECT_EQ(f.sent("prompt"), QStringLiteral("select_account"));
    EXPECT_EQ(f.sent("state").size(), 43);

    // The consent page redirects and the player follows, so this is the page that the flow's own
    // listener served.
    const BrowserPage page = BrowserPlayer::get(consent);
    EXPECT_EQ(page.url.port(), f.port());
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, QByteArrayLiteral("text/html; charset=utf-8"));
    // The body is raw bytes, so the Mongolian text is turned into UTF-8 before the search.
    EXPECT_TRUE(page.body.contains(QStringLiteral("<h2>Нэвтэрлээ. Ravolin руу буцна уу.</h2>").toUtf8())) << page.body.constData();
    EXPECT_TRUE(page.body.contains("<p>Signed in. Return to Ravolin.</p>"));
    EXPECT_TRUE(page.body.contains("<title>Ravolin</title>"));

    const std::optional<QString> idToken = runTask(running.wait());
    ASSERT_TRUE(idToken);
    // The identity service takes it as Google's word for the consenting account.
    EXPECT_EQ(f.backend.identity().signInWithExternal(QStringLiteral("google.com"), *idToken, {}).identity.email,
              QStringLiteral("gail@example.com"));

    // Exactly one exchange: an authorisation code is meant to be used once, and a second request
    // would show up here.
    const auto exchanges = f.backend.received(QStringLiteral("/oauth/google/token"));
    ASSERT_EQ(exchanges.size(), 1);
    const QUrlQuery form(QString::fromUtf8(exchanges.first().body));
    const QString verifier = form.queryItemValue(QStringLiteral("code_verifier"));
    // Lies within the 43 to 128 characters that PKCE allows for a verifier.
    EXPECT_EQ(verifier.size(), 86);
    // OAuth wants the redirect_uri of the token request to equal the one sent to the consent page,
    // so both must name the same port.
    EXPECT_EQ(form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), f.sent("redirect_uri"));
    EXPECT_TRUE(BrowserPlayer::refuses(f.port()));

    // The verifier, the code and the client secret appear only in the token request, the state
    // only in the browser's addresses. The log is searched for all of them after the flow has
    // ended.
    for (const QString& secret : {f.sent("state"), verifier, form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), *idToken,
                                  OAuthArea::kGoogleClientSecret}) {
        EXPECT_FALSE(log.joined().contains(secret));
    }
}

TEST(GoogleDesktopSignIn, RequestsWithoutTheExpectedStateAreRefusedAndTheFlowKeepsWaiting) {
    GoogleFlow f;
    const auto running = f.start();
    const QString state = f.sent("state");
    struct Case {
        const char* name;
        QString target;
        int status;
    };
    // The state has 43 characters. Its first 42 and the whole with an "x" added are both refused,
    // so the comparison must cover the full length; matching only a prefix would let one of them
    // through.
    const std::vector<Case> cases{
        {"no state", QStringLiteral("/?code=4%2Fforged"), 400},
        {"another state", QStringLiteral("/?state=") + state.left(42) + QStringLiteral("&code=4%2Fforged"), 400},
        {"a longer state", QStringLiteral("/?state=") + state + QStringLiteral("x&code=4%2Fforged"), 400},
        {"the page's icon", QStringLiteral("/favicon.ico"), 400},
        // Read only up to the bound, so the matching state inside it never counts.
        {"an endless request", QStringLiteral("/?state=") + state + QStringLiteral("&pad=") + QString(20000, QLatin1Char('a')), 431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BrowserPage page = BrowserPlayer::get(f.loopback(c.target));
        EXPECT_EQ(page.status, c.status);
        EXPECT_TRUE(page.body.isEmpty());
        // The listener's reply may reach the browser before the flow has moved on, so the flow
        // gets the chance to settle before it is checked for having ended.
        f.time->settle();
        EXPECT_FALSE(running.isCompleted());
    }
    // The five requests above went to this same flow. The genuine redirect still succeeds after
    // them, so a stray request from the browser costs the user nothing.
    EXPECT_EQ(BrowserPlayer::get(f.browser->opened.last()).status, 200);
    EXPECT_TRUE(runTask(running.wait()));
}

TEST(GoogleDesktopSignIn, ARedirectWithoutACodeShowsTheCancelledPageAndAnswersNone) {
    struct Case {
        const char* name;
        // The consent page's error; empty: the test sends the browser back without one.
        QString consentError;
        QString logged;
    };
    const std::vector<Case> cases{
        {"consent refused", QStringLiteral("access_denied"), QStringLiteral("google desktop sign-in: access_denied")},
        {"neither code nor error", {}, QStringLiteral("google desktop sign-in: no code")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoogleFlow f;
        test::LogCapture log;
        // No account is needed in the consent, because neither case gets as far as a token.
        f.backend.oauth().setConsent(QStringLiteral("google"), OAuthConsent{{}, {}, true, {}, {}, c.consentError});
        const auto running = f.start();
        // The second case keeps the right state and leaves out both code and error, so it passes
        // the state check and fails only on the missing code.
        const BrowserPage page = c.consentError.isEmpty()
            ? BrowserPlayer::get(f.loopback(QStringLiteral("/?state=") + f.sent("state")))
            : BrowserPlayer::get(f.browser->opened.last());
        EXPECT_EQ(page.status, 200);
        EXPECT_TRUE(page.body.contains(QStringLiteral("<h2>Нэвтэрсэнгүй.</h2>").toUtf8()));
        EXPECT_TRUE(page.body.contains("<p>Sign-in was cancelled.</p>"));
        // A refusal is an ordinary answer of nullopt, not an exception; the reason goes to the log
        // alone.
        EXPECT_EQ(runTask(running.wait()), std::nullopt);
        EXPECT_EQ(log.lines(), QStringList{c.logged});
        // Without a code there is nothing to exchange, so the token endpoint must not have been
        // called.
        EXPECT_TRUE(f.backend.received(QStringLiteral("/oauth/google/token")).isEmpty());
        EXPECT_TRUE(BrowserPlayer::refuses(f.port()));
    }
}

TEST(GoogleDesktopSignIn, CancelEndsTheWaitAtOnceAndClosesThePort) {
    GoogleFlow f;
    const auto running = f.start();
    f.flow->cancel();
    // No time is advanced before this wait, so the answer can only come from the cancel, not from
    // the time-out.
    EXPECT_EQ(runTask(running.wait()), std::nullopt);
    EXPECT_TRUE(BrowserPlayer::refuses(f.port()));
    // The browser's late redirect reaches nothing.
    EXPECT_EQ(BrowserPlayer::get(f.browser->opened.last()).error, QNetworkReply::ConnectionRefusedError);
    EXPECT_TRUE(f.backend.received(QStringLiteral("/oauth/google/token")).isEmpty());
}

TEST(GoogleDesktopSignIn, GivesUpAfterFiveMinutes) {
    GoogleFlow f;
    const auto running = f.start();
    // One second short of the limit the flow still has to wait. The second step lands exactly on
    // the limit, which already counts as too late.
    f.time->advance(GoogleDesktopSignIn::kTimeout - std::chrono::seconds(1));
    EXPECT_FALSE(running.isCompleted());
    f.time->advance(std::chrono::seconds(1));
    EXPECT_EQ(runTask(running.wait()), std::nullopt);
    EXPECT_TRUE(BrowserPlayer::refuses(f.port()));
}

TEST(GoogleDesktopSignIn, ABrowserThatDoesNotOpenAnswersNoneAndFreesThePort) {
    GoogleFlow f;
    // Set before start(), as launch() reads it when the flow opens its page. The address is
    // recorded all the same, so start() returns and port() can still be read.
    f.browser->opens = false;
    EXPECT_EQ(runTask(f.start().wait()), std::nullopt);
    EXPECT_TRUE(BrowserPlayer::refuses(f.port()));
}

TEST(GoogleDesktopSignIn, TokenAnswersWithoutAnIdTokenFailTheFlow) {
    struct Case {
        const char* name;
        Fault fault;
        QString failure;
    };
    const QString path = QStringLiteral("/oauth/google/token");
    // The expected type depends on where the exchange breaks: a refused request stays an
    // HttpFailure, while a 200 answer whose id_token is absent, empty or not a text becomes a
    // BrowserSignInError.
    const std::vector<Case> cases{
        {"refused code", Fault::failing(path, 400, QStringLiteral("invalid_grant")), QStringLiteral("HttpFailure")},
        {"no id_token", Fault::answering(path, 200, QJsonDocument(QJsonObject{{"access_token", "ya29.x"}})),
         QStringLiteral("BrowserSignInError")},
        {"empty id_token", Fault::answering(path, 200, QJsonDocument(QJsonObject{{"id_token", ""}})), QStringLiteral("BrowserSignInError")},
        {"id_token not a text", Fault::answering(path, 200, QJsonDocument(QJsonObject{{"id_token", 5}})),
         QStringLiteral("BrowserSignInError")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoogleFlow f;
        // The fault has to be in place before the browser returns, because the flow then asks for
        // the token without further action by the test.
        f.backend.failNext(c.fault);
        const auto running = f.start();
        // The browser gets its page even though the exchange fails: the page tells only that the
        // redirect arrived, and the failure goes to the caller.
        EXPECT_EQ(BrowserPlayer::get(f.browser->opened.last()).status, 200);
        // EXPECT_THROW takes a type fixed at compile time, but the type differs from case to case.
        // The exception is therefore kept and compared by its type's name.
        std::exception_ptr failure;
        try {
            runTask(running.wait());
        } catch (...) {
            failure = std::current_exception();
        }
        // Stops here when nothing was thrown, before errorTypeName() is given a null pointer.
        ASSERT_TRUE(failure);
        EXPECT_EQ(errorTypeName(failure), c.failure);
        EXPECT_TRUE(BrowserPlayer::refuses(f.port()));
    }
}

TEST(GoogleDesktopSignIn, CancelDuringTheTokenRequestAnswersNone) {
    GoogleFlow f;
    // Fake time stands still in this test, so the ten seconds do not pass and the token answer
    // stays held.
    f.backend.failNext(Fault::delayed(QStringLiteral("/oauth/google/token"), std::chrono::seconds(10)));
    const auto running = f.start();
    EXPECT_EQ(BrowserPlayer::get(f.browser->opened.last()).status, 200);
    // A held answer proves that the flow has left the wait for the browser and is inside the token
    // request. A cancel before that point would test the earlier wait instead.
    ASSERT_TRUE(test::waitUntil([&] { return f.backend.heldAnswers() == 1; }));
    f.flow->cancel();
    EXPECT_EQ(runTask(running.wait()), std::nullopt);
}

TEST(GoogleDesktopSignIn, AFlowThatGoesWhileItWaitsFreesThePortAndEndsQuietly) {
    // The flow can be destroyed in either of its two waits, for the browser or for the token
    // answer, and both must end alike.
    for (const bool duringTokenRequest : {false, true}) {
        SCOPED_TRACE(duringTokenRequest ? "during the token request" : "waiting for the browser");
        GoogleFlow f;
        if (duringTokenRequest) {
            f.backend.failNext(Fault::delayed(QStringLiteral("/oauth/google/token"), std::chrono::seconds(10)));
        }
        test::LogCapture log;
        const auto running = f.start();
        if (duringTokenRequest) {
            EXPECT_EQ(BrowserPlayer::get(f.browser->opened.last()).status, 200);
            ASSERT_TRUE(test::waitUntil([&] { return f.backend.heldAnswers() == 1; }));
        }
        // The test gives up its reference while the flow is still running. The future then throws
        // LifetimeEnded, where a cancel would have answered nullopt.
        f.flow.reset();
        EXPECT_THROW(runTask(running.wait()), LifetimeEnded);
        EXPECT_TRUE(BrowserPlayer::refuses(f.port()));
        // Moves past the flow's time-out and also past the ten seconds of a held token answer:
        // neither may log anything once the flow is gone.
        f.time->advance(GoogleDesktopSignIn::kTimeout);
        EXPECT_TRUE(log.lines().isEmpty());
    }
}

TEST(GoogleDesktopSignIn, ScriptsChooseTheConsentOverHttp) {
    GoogleFlow f;
    // Sets the same consent as setConsent() does, but through the backend's control address, the
    // way open to a script outside the process. It has no last name.
    const QJsonObject consent{{"provider", "google"}, {"subject", "g-9"}, {"email", "gus@example.com"}, {"firstName", "Gus"}};
    EXPECT_EQ(BrowserPlayer::post(f.backend.baseUrl().resolved(QUrl(QStringLiteral("/_control/oauth/consent"))),
                                  QJsonDocument(consent).toJson(), QByteArrayLiteral("application/json"))
                  .status,
              204);
    // Started only after the consent has been posted, so the page the browser then visits answers
    // for Gus.
    const auto running = f.start();
    BrowserPlayer::get(f.browser->opened.last());
    const std::optional<QString> idToken = runTask(running.wait());
    ASSERT_TRUE(idToken);
    const auto tokens = f.backend.identity().signInWithExternal(QStringLiteral("google.com"), *idToken, {});
    EXPECT_EQ(tokens.identity.email, QStringLiteral("gus@example.com"));
    // With a first name only, the display name is "Gus", without a space left over for the missing
    // last name.
    EXPECT_EQ(tokens.identity.displayName, QStringLiteral("Gus"));
}

TEST(GoogleDesktopSignIn, WithoutItsSettingsItFailsBeforeOpeningAnything) {
    auto time = std::make_shared<test::FakeTime>();
    auto browser = std::make_shared<BrowserPlayer>();
    // Default settings hold no client or addresses, so no backend is started. The flow is made
    // directly because GoogleFlow would fill the settings in.
    auto flow = std::make_shared<GoogleDesktopSignIn>(GoogleSignInSettings{}, browser, time, time);
    EXPECT_THROW(runTask(flow->start()), BrowserSignInError);
    // The failure has to come before launch(): a page opened first would leave the user in a
    // browser with no flow to return to.
    EXPECT_TRUE(browser->opened.isEmpty());
}

} // namespace
} // namespace ravolin
