/*
 * Takes one newcomer through the app on a test backend: account creation, mail verification,
 * profile name, home and sign-out. The test reaches widgets by key and reads the verification mail
 * from the backend's identity emulator. The steps depend on each other, because a step starts from
 * the page the one before it led to.
 */
#include "e2e/app_under_test.h"

#include "app/router/app_router.h"
#include "core/async/run_task.h"
#include "core/ui/themed_text.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// The link of the last verification mail the identity emulator "sent" to email.
QString verificationCode(AppUnderTest& app, const QString& email) {
    // Stays empty if no mail matches, so the caller has to check the code before following it.
    QString code;
    for (const auto& mail : app.backend().identity().mails()) {
        if (mail.requestType == QStringLiteral("VERIFY_EMAIL") && mail.email == email) {
            code = mail.oobCode;
        }
    }
    return code;
}

} // namespace

TEST(SignUpToHome, ANewcomerSignsUpVerifiesNamesThemselvesReachesTheHomeAndSignsOut) {
    AppUnderTest app;
    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/sign-in")));
    EXPECT_NE(app.shown(QStringLiteral("SignInScreen")), nullptr);

    ASSERT_TRUE(app.click(QStringLiteral("createAccount")));
    // Compared at once, without a wait: the page has to have changed by the time click() returns.
    ASSERT_EQ(app.location(), QStringLiteral("/sign-up"));
    ASSERT_NE(app.shown(QStringLiteral("SignUpScreen")), nullptr);
    const QString email = QStringLiteral("newcomer@example.com");
    app.type(QStringLiteral("email"), email);
    app.type(QStringLiteral("password"), QStringLiteral("harbour7light"));
    app.type(QStringLiteral("confirmPassword"), QStringLiteral("harbour7light"));
    ASSERT_TRUE(app.click(QStringLiteral("submit")));

    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/verify-email")));
    ASSERT_NE(app.shown(QStringLiteral("VerifyEmailScreen")), nullptr);
    auto* explanation = app.shown<ThemedText>(QStringLiteral("verifyExplanation"));
    ASSERT_NE(explanation, nullptr);
    EXPECT_EQ(explanation->text(), QStringLiteral("We sent a link to newcomer@example.com. Open it, then come back here."));
    // Asking before the link was followed keeps the user here.
    ASSERT_TRUE(app.click(QStringLiteral("verified")));
    // The page doesn't change here, so the message is the sign that the app's check has ended.
    // Comparing the location straight after the click could pass before any answer came.
    ASSERT_TRUE(app.waitFor([&] { return app.shown(QStringLiteral("verifyInfo")) != nullptr; }));
    EXPECT_EQ(app.location(), QStringLiteral("/verify-email"));

    const QString code = verificationCode(app, email);
    ASSERT_FALSE(code.isEmpty());
    // This confirms the address in the emulator only. The app learns of it through the second
    // click on "verified".
    ASSERT_TRUE(app.backend().identity().followLink(code));
    ASSERT_TRUE(app.click(QStringLiteral("verified")));
    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/profile/name")));
    ASSERT_NE(app.shown(QStringLiteral("ProfileNameScreen")), nullptr);

    // The outer spaces have to be gone from the account checked below, which holds "Saraa Bold".
    app.type(QStringLiteral("name"), QStringLiteral("  Saraa Bold  "));
    ASSERT_TRUE(app.click(QStringLiteral("submit")));
    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/home/chats")));
    ASSERT_NE(app.shown(QStringLiteral("homeShell")), nullptr);
    for (int tab = 0; tab < 4; ++tab) {
        EXPECT_NE(app.shown(QStringLiteral("navItem-%1").arg(tab)), nullptr) << tab;
    }
    const auto* signedIn = std::get_if<SignedIn>(&app.state());
    // get_if gives null for any other state, so this has to stop the test before the dereference.
    ASSERT_NE(signedIn, nullptr);
    EXPECT_EQ(signedIn->account.displayName, QStringLiteral("Saraa Bold"));

    runTask(app.session().signOut());
    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/sign-in")));
    EXPECT_NE(app.shown(QStringLiteral("SignInScreen")), nullptr);
    EXPECT_EQ(app.shown(QStringLiteral("homeShell")), nullptr);
}
