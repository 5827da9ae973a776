/*
 * Runs the Apple sign-in flow over real HTTP on the loopback address: the flow hands its page to a
 * BrowserPlayer, the test plays the browser, and the answer comes back through the flow's future.
 * A test calls start() before it reads anything sent, because the state and the listener's port
 * come from the opened page's query. Time is fake, so the time-out passes only when a test
 * advances it. The last test takes the parser of the posted name on its own, without a flow.
 */
#include "browser_player.h"

#include "core/async/cancelled.h"
#include "core/async/completer.h"
#include "core/async/run_task.h"
#include "features/auth/browser/apple_desktop_sign_in.h"
#include "features/auth/browser/sign_in_tokens.h"
#include "identity/identity_store.h"
#include "oauth/oauth_area.h"
#include "support/fake_time.h"
#include "support/log_capture.h"
#include "test_backend.h"

#include <gtest/gtest.h>

namespace ravolin {
namespace {

using test::BrowserPage;
using test::BrowserPlayer;
using testbackend::OAuthArea;
using testbackend::OAuthConsent;

// The Apple flow against the test backend's authorisation server and its stand-in of
// the product's redirect page.
struct AppleFlow {
    // The backend starts first, because the flow's settings are built from its addresses.
    AppleFlow() {
        backend.start();
        flow = std::make_shared<AppleDesktopSignIn>(
            AppleSignInSettings{OAuthArea::kAppleServiceId, backend.appleRedirectUrl(), backend.appleAuthEndpoint()}, browser, time);
    }

    // The future is shared so that a test can hold the running flow, play the browser and only
    // then wait for the answer. Returning after awaitOpened() guarantees that opened has a last
    // entry, which sent(), port() and consent() read without a check.
    SharedFuture<std::optional<AppleSignInAnswer>> start() {
        SharedFuture<std::optional<AppleSignInAnswer>> running = share(flow->start());
        browser->awaitOpened();
        return running;
    }

    QString sent(const char* name) const { return browser->openedQuery().queryItemValue(QLatin1String(name), QUrl::FullyDecoded); }
    // The port is the part of the state before its first dot: "50123.abc" gives 50123. A lead that
    // is not a number gives 0, which the first test rules out.
    quint16 port() const { return static_cast<quint16>(sent("state").section(QLatin1Char('.'), 0, 0).toUInt()); }
    // Goes straight to the listener, past the redirect page. The target brings its own leading
    // slash and query.
    QUrl loopback(const QString& target) const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()) + target); }
    // The browser at the consent page, which posts Apple's answer to the redirect page.
    BrowserPage consent() const { return BrowserPlayer::submitAutoPostForm(BrowserPlayer::get(browser->opened.last())); }

    // Members are built in this order: the backend takes time in its initialiser, so time stands
    // above it. The flow comes last and is therefore destroyed before the backend and the clock.
    std::shared_ptr<test::FakeTime> time = std::make_shared<test::FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    std::shared_ptr<BrowserPlayer> browser = std::make_shared<BrowserPlayer>();
    std::shared_ptr<AppleDesktopSignIn> flow;
};

TEST(AppleDesktopSignIn, SignsInThroughTheRedirectPageWithTheNonceHashed) {
    AppleFlow f;
    f.backend.oauth().setConsent(QStringLiteral("apple"), OAuthConsent{QStringLiteral("a-7"), QStringLiteral("abe@example.com"), true,
                                                                       QStringLiteral("Abe"), QStringLiteral("Apple"), {}});
    // Capturing starts before the flow does, so the check for secrets at the end covers the whole
    // run.
    test::LogCapture log;
    const auto running = f.start();

    EXPECT_EQ(f.browser->opened.last().path(), QStringLiteral("/oauth/apple/auth/authorize"));
    QStringList names;
    for (const auto& [name, value] : f.browser->openedQuery().queryItems()) {
        names.append(name);
    }
    // The whole list is compared, in order: a parameter that is added, dropped or moved fails
    // here.
    EXPECT_EQ(names, (QStringList{"client_id", "redirect_uri", "response_type", "response_mode", "scope", "state", "nonce"}));
    EXPECT_EQ(f.sent("response_type"), QStringLiteral("code id_token"));
    EXPECT_EQ(f.sent("scope"), QStringLiteral("name email"));
    // The redirect page finds the listener by the state's lead.
    const QStringList state = f.sent("state").split(QLatin1Char('.'));
    ASSERT_EQ(state.size(), 2);
    EXPECT_GT(f.port(), 0);
    EXPECT_EQ(state[1].size(), 43);

    // The form's post goes to the redirect page, and from there the browser is sent on to the
    // flow's listener. That is why the final address carries the listener's port.
    const BrowserPage page = f.consent();
    EXPECT_EQ(page.url.port(), f.port());
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("<p>Signed in. Return to Ravolin.</p>"));

    // Waiting any sooner would hang: the flow ends on the browser's request, and with fake time
    // standing still no time-out would end it either.
    const std::optional<AppleSignInAnswer> answer = runTask(running.wait());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->displayName, QStringLiteral("Abe Apple"));
    EXPECT_EQ(answer->rawNonce.size(), 43);
    // The page carries the hash and the answer the raw value. Both are needed: the identity
    // service is given the raw one below to match against the token.
    EXPECT_EQ(f.sent("nonce"), hashedNonce(answer->rawNonce));
    // Only the raw nonce the app kept opens the token at the identity service.
    EXPECT_EQ(f.backend.identity().signInWithExternal(QStringLiteral("apple.com"), answer->idToken, answer->rawNonce).identity.email,
              QStringLiteral("abe@example.com"));
    EXPECT_TRUE(BrowserPlayer::refuses(f.port()));
    for (const QString& secret : {f.sent("state"), answer->rawNonce, answer->idToken}) {
        EXPECT_FALSE(log.joined().contains(secret));
    }
}

TEST(AppleDesktopSignIn, WithoutAnIdTokenTheFlowAnswersNoneAndLogsWhy) {
    struct Case {
        const char* name;
        // The consent page's error; empty: the test sends the browser back with query itself.
        QString consentError;
        QString query;
        QString logged;
    };
    const std::vector<Case> cases{
        {"consent cancelled", QStringLiteral("user_cancelled_authorize"), {}, QStringLiteral("apple desktop sign-in: user_cancelled_authorize")},
        {"code only", {}, QStringLiteral("&code=c.1"), QStringLiteral("apple desktop sign-in: no id_token")},
        {"empty id_token", {}, QStringLiteral("&id_token="), QStringLiteral("apple desktop sign-in: no id_token")},
        // Whoever reaches the port writes this text: it cannot start a log line of its own.
        {"error with a line break", {}, QStringLiteral("&error=invalid%0Aforged line"), QStringLiteral("apple desktop sign-in: invalid?forged line")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new flow and backend for each case, so that no consent setting or log line carries
        // over to the next.
        AppleFlow f;
        test::LogCapture log;
        f.backend.oauth().setConsent(QStringLiteral("apple"), OAuthConsent{QStringLiteral("a-7"), QStringLiteral("abe@example.com"), true,
                                                                           {}, {}, c.consentError});
        const auto running = f.start();
        // An empty consentError skips the consent page and calls the listener with the right
        // state, as in "/?state=S&code=c.1". The state has to match, or the request would not
        // count as the browser's return.
        const BrowserPage page =
            c.consentError.isEmpty() ? BrowserPlayer::get(f.loopback(QStringLiteral("/?state=") + f.sent("state") + c.query)) : f.consent();
        EXPECT_EQ(page.status, 200);
        EXPECT_TRUE(page.body.contains("<p>Sign-in was cancelled.</p>"));
        EXPECT_EQ(runTask(running.wait()), std::nullopt);
        // Comparing the whole list demands exactly one line. In the last case %0A decodes to a
        // line break, which is logged as "?", so "invalid?forged line" stays a single entry.
        EXPECT_EQ(log.lines(), QStringList{c.logged});
        EXPECT_TRUE(BrowserPlayer::refuses(f.port()));
    }
}

TEST(AppleDesktopSignIn, CancelAndTimeOutEndTheWaitAndCloseThePort) {
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "time-out");
        AppleFlow f;
        const auto running = f.start();
        if (cancel) {
            f.flow->cancel();
        } else {
            // One step of fake time covers the whole limit, so the time-out case takes no real
            // waiting.
            f.time->advance(AppleDesktopSignIn::kTimeout);
        }
        EXPECT_EQ(runTask(running.wait()), std::nullopt);
        EXPECT_TRUE(BrowserPlayer::refuses(f.port()));
        // The late browser still gets its consent page and posts the form; the refusal comes at
        // the hop to the closed listener.
        EXPECT_EQ(f.consent().error, QNetworkReply::ConnectionRefusedError);
    }
}

TEST(AppleDesktopSignIn, AFlowThatGoesWhileItWaitsFreesThePortAndEndsQuietly) {
    AppleFlow f;
    test::LogCapture log;
    const auto running = f.start();
    // Drops the test's reference while the flow waits for the browser. The wait then ends with
    // LifetimeEnded, not with an empty answer, so a flow that is gone differs from a sign-in that
    // was cancelled.
    f.flow.reset();
    EXPECT_THROW(runTask(running.wait()), LifetimeEnded);
    EXPECT_TRUE(BrowserPlayer::refuses(f.port()));
    // A time-out left behind by the destroyed flow would come due here, before the log is checked.
    f.time->advance(AppleDesktopSignIn::kTimeout);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(AppleDisplayName, ReadsTheNameApplePostsOnce) {
    struct Case {
        const char* name;
        QString user;
        std::optional<QString> expected;
    };
    // Names are trimmed and joined by one space: " Abe " and "Apple" give "Abe Apple". A part that
    // is empty after trimming leaves no stray space, and when both are empty the answer is
    // nullopt, not an empty text. Malformed input gives nullopt too, without an exception.
    const std::vector<Case> cases{
        {"both names", R"({"name":{"firstName":" Abe ","lastName":"Apple"},"email":"abe@example.com"})", QStringLiteral("Abe Apple")},
        {"first name only", R"({"name":{"firstName":"Abe"}})", QStringLiteral("Abe")},
        {"last name only", R"({"name":{"firstName":"","lastName":"Apple"}})", QStringLiteral("Apple")},
        {"both blank", R"({"name":{"firstName":"  ","lastName":""}})", std::nullopt},
        {"names not texts", R"({"name":{"firstName":5,"lastName":null}})", std::nullopt},
        {"name not an object", R"({"name":"Abe Apple"})", std::nullopt},
        {"not an object", R"(["Abe"])", std::nullopt},
        {"invalid JSON", R"({"name":{"firstName":"Abe")", std::nullopt},
        {"absent", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(appleDisplayName(c.user), c.expected) << c.name;
    }
}

} // namespace
} // namespace ravolin
