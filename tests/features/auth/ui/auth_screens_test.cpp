/*
 * Drives the sign-up, password reset, email verification, restore-failed and profile name pages
 * through a whole app wired to a test backend, and checks two input validators as plain functions.
 * The page tests type into fields and click widgets found by name, then compare the shown text,
 * the location or the session state. Tests that expect nothing to be sent read the backend's list
 * of received requests. Time is moved by hand, so a countdown passes without a real wait.
 * Accounts, tokens and faults that must exist at start-up are set in beforeStart.
 */
#include "e2e/app_under_test.h"

#include "app/router/app_router.h"
#include "core/async/run_task.h"
#include "core/ui/auth_button.h"
#include "core/ui/form_error_text.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/themed_text.h"
#include "features/auth/ui/profile_name_screen.h"
#include "features/auth/ui/sign_up_screen.h"

#include "core/l10n/app_localizations.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// The validators take their messages from the localisation object they are given, so their tests
// need no running app.
const AppLocalizationsEn kEnglish;

// The text shown under the field named key; empty when none shows.
QString fieldError(AppUnderTest& app, const QString& key) {
    // An error line is named after its field with Error added, so the line for email is looked up
    // as emailError.
    auto* line = app.shown<ThemedText>(key + QStringLiteral("Error"));
    return line ? line->text() : QString();
}

// Counts the received requests whose path contains method, so a fragment such as accounts:signUp
// is enough. The count runs from the last clearReceived, which is why callers clear the list just
// before the click they test.
int identityCalls(AppUnderTest& app, const QString& method) {
    int calls = 0;
    for (const auto& request : app.backend().received()) {
        if (request.path.contains(method)) {
            ++calls;
        }
    }
    return calls;
}

} // namespace

// The letter has to be Latin: the Cyrillic row has eight letters and a digit, nine units in all,
// and still breaks the rule. The row abcdefg1 sits exactly on the minimum of eight, while abc1 has
// a letter and a digit and fails on length alone. An empty and a missing password both get the
// prompt to enter one instead of the rule.
TEST(ValidateNewPassword, NeedsEightUnitsWithALatinLetterAndADigit) {
    const QString rule = QStringLiteral("At least 8 characters, with a letter and a number");
    const struct {
        QString password;
        std::optional<QString> error;
    } cases[] = {
        {QString(), QStringLiteral("Enter your password")},
        {QStringLiteral("abcdefg1"), std::nullopt},
        {QStringLiteral("abcdefgh"), rule},
        {QStringLiteral("12345678"), rule},
        {QStringLiteral("abc1"), rule},
        {QStringLiteral("абвгдеёж1"), rule},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validateNewPassword(kEnglish, c.password), c.error) << c.password.toStdString();
    }
    EXPECT_EQ(validateNewPassword(kEnglish, std::nullopt), QStringLiteral("Enter your password"));
}

TEST(ValidateProfileName, CountsCodePointsOfTheTrimmedName) {
    // One code point but two UTF-16 units, so fifty of them make a QString of size 100. A check on
    // size() would refuse that name, while a count of code points accepts it and refuses the
    // fifty-first.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString rule = QStringLiteral("Name must be 1 to 50 characters");
    EXPECT_EQ(validateProfileName(kEnglish, emoji.repeated(50)), std::nullopt);
    EXPECT_EQ(validateProfileName(kEnglish, emoji.repeated(51)), rule);
    // Trimming comes before counting, so three spaces count as zero characters and fall below the
    // minimum of one.
    EXPECT_EQ(validateProfileName(kEnglish, QStringLiteral("   ")), rule);
    EXPECT_EQ(validateProfileName(kEnglish, std::nullopt), rule);
    EXPECT_EQ(validateProfileName(kEnglish, QStringLiteral("  Bold  ")), std::nullopt);
    // The Mongolian text shows that the message follows the localisation passed in.
    EXPECT_EQ(validateProfileName(AppLocalizationsMn(), QString()), QStringLiteral("Нэр 1–50 тэмдэгт байна"));
}

TEST(SignUpScreen, AMismatchedRepeatShowsUnderItsFieldAndSendsNothing) {
    AppUnderTest app;
    app.router().push(QStringLiteral("/sign-up"));
    app.settle();
    app.type(QStringLiteral("email"), QStringLiteral("ann@example.com"));
    app.type(QStringLiteral("password"), QStringLiteral("harbour7light"));
    // The trailing space is the only difference from the password, so trimming the repeat before
    // comparing would make this test fail.
    app.type(QStringLiteral("confirmPassword"), QStringLiteral("harbour7light "));
    // Cleared after the typing, so the count of sign-up calls below covers the click alone.
    app.backend().clearReceived();
    ASSERT_TRUE(app.click(QStringLiteral("submit")));
    EXPECT_EQ(fieldError(app, QStringLiteral("confirmPassword")), QStringLiteral("Passwords don't match"));
    EXPECT_EQ(fieldError(app, QStringLiteral("password")), QString());
    EXPECT_EQ(identityCalls(app, QStringLiteral("accounts:signUp")), 0);
    EXPECT_EQ(app.location(), QStringLiteral("/sign-up"));
}

TEST(SignUpScreen, AnAddressInUseShowsTheErrorLineAndBothWaysBackLeadToSignIn) {
    AppUnderTest app(AppUnderTest::Options{.beforeStart = [](AppUnderTest& app) {
        app.backend().addSignInUser({.email = QStringLiteral("taken@example.com"), .password = QStringLiteral("harbour7light")});
    }});
    app.router().push(QStringLiteral("/sign-up"));
    app.settle();
    app.type(QStringLiteral("email"), QStringLiteral("taken@example.com"));
    // This differs from the password of the seeded account but is valid in itself, so the form
    // lets it through and the refusal has to come from the backend.
    app.type(QStringLiteral("password"), QStringLiteral("other7pass"));
    app.type(QStringLiteral("confirmPassword"), QStringLiteral("other7pass"));
    ASSERT_TRUE(app.click(QStringLiteral("submit")));
    // The error depends on the backend's answer, so it is waited for; the field errors in the
    // other tests are read right after the click.
    ASSERT_TRUE(app.waitFor([&] { return app.shown<FormErrorText>(QStringLiteral("formError")) != nullptr; }));
    EXPECT_EQ(app.shown<FormErrorText>(QStringLiteral("formError"))->text(),
              QStringLiteral("An account with this email already exists. Sign in."));

    ASSERT_TRUE(app.click(QStringLiteral("signInLink")));
    EXPECT_EQ(app.location(), QStringLiteral("/sign-in"));
    // The link has already left the sign-up page, so it is pushed again to give the back button a
    // page to leave.
    app.router().push(QStringLiteral("/sign-up"));
    app.settle();
    ASSERT_TRUE(app.click(QStringLiteral("back")));
    EXPECT_EQ(app.location(), QStringLiteral("/sign-in"));
}

// The seeded and the unknown address must give the same note word for word, so the page doesn't
// tell which addresses have an account. Both rounds run in one app, and the second begins after
// the first has hidden its note.
TEST(ResetPasswordScreen, TheNoteShowsAfterSendingForAnyAddressAndTypingHidesIt) {
    AppUnderTest app(AppUnderTest::Options{.beforeStart = [](AppUnderTest& app) {
        app.backend().addSignInUser({.email = QStringLiteral("known@example.com"), .password = QStringLiteral("harbour7light")});
    }});
    for (const QString& address : {QStringLiteral("known@example.com"), QStringLiteral("nobody@example.com")}) {
        app.router().go(QStringLiteral("/reset-password"));
        app.settle();
        app.type(QStringLiteral("email"), address);
        // Checked before submitting, so the note awaited below must come from this round's click
        // and not from an earlier one.
        EXPECT_EQ(app.shown(QStringLiteral("resetNote")), nullptr);
        ASSERT_TRUE(app.click(QStringLiteral("submit")));
        ASSERT_TRUE(app.waitFor([&] { return app.shown(QStringLiteral("resetNote")) != nullptr; })) << address.toStdString();
        EXPECT_EQ(app.shown<ThemedText>(QStringLiteral("resetNote"))->text(),
                  QStringLiteral("If an account uses this email, we sent a reset link."));
        // The key goes straight to the line edit as typed input, and one added character is enough
        // to hide the note.
        QTest::keyClicks(app.shown<QLineEdit>(QStringLiteral("email")), QStringLiteral("x"));
        app.settle();
        EXPECT_EQ(app.shown(QStringLiteral("resetNote")), nullptr);
    }
}

// The address has no at sign, so the page turns it down by itself: the rule shows under the field
// right after the click, and no reset request reaches the backend.
TEST(ResetPasswordScreen, AnInvalidAddressShowsTheRuleAndSendsNothing) {
    AppUnderTest app;
    app.router().push(QStringLiteral("/reset-password"));
    app.settle();
    app.type(QStringLiteral("email"), QStringLiteral("not-an-address"));
    app.backend().clearReceived();
    ASSERT_TRUE(app.click(QStringLiteral("submit")));
    EXPECT_EQ(fieldError(app, QStringLiteral("email")), QStringLiteral("Enter a valid email"));
    EXPECT_EQ(identityCalls(app, QStringLiteral("sendOobCode")), 0);
}

TEST(VerifyEmailScreen, AfterSignUpTheResendWaitsAMinuteAndThenSendsAgain) {
    AppUnderTest app;
    runTask(app.session().signUp(QStringLiteral("fresh@example.com"), QStringLiteral("harbour7light")));
    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/verify-email")));
    // The button is kept by pointer to the end of the test, so the page has to go on using the
    // same widget and change its label and enabled state in place.
    auto* resend = app.shown<AuthButton>(QStringLiteral("resend"));
    ASSERT_NE(resend, nullptr);
    EXPECT_EQ(resend->label(), QStringLiteral("Resend in 60 s"));
    EXPECT_FALSE(resend->isEnabled());
    // Stops one second short: 60 less 59 leaves 1 s on the label. The next second brings it to
    // zero, and the label loses its countdown.
    app.time().advance(std::chrono::seconds(59));
    app.settle();
    EXPECT_EQ(resend->label(), QStringLiteral("Resend in 1 s"));
    app.time().advance(std::chrono::seconds(1));
    app.settle();
    EXPECT_EQ(resend->label(), QStringLiteral("Resend email"));

    ASSERT_TRUE(app.click(QStringLiteral("resend")));
    ASSERT_TRUE(app.waitFor([&] { return app.shown(QStringLiteral("verifyInfo")) != nullptr; }));
    EXPECT_EQ(app.shown<ThemedText>(QStringLiteral("verifyInfo"))->text(), QStringLiteral("Email sent"));
    // A resend that worked starts the full wait again, so a second one can't follow at once.
    EXPECT_EQ(resend->label(), QStringLiteral("Resend in 60 s"));
}

TEST(VerifyEmailScreen, AnUnverifiedCheckSaysSoAndGivingUpEndsOnSignIn) {
    AppUnderTest app;
    runTask(app.session().signUp(QStringLiteral("leaver@example.com"), QStringLiteral("harbour7light")));
    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/verify-email")));
    // No mailed link has been followed here, so the backend still holds the address as unverified
    // and the check has to say so.
    ASSERT_TRUE(app.click(QStringLiteral("verified")));
    ASSERT_TRUE(app.waitFor([&] { return app.shown(QStringLiteral("verifyInfo")) != nullptr; }));
    EXPECT_EQ(app.shown<ThemedText>(QStringLiteral("verifyInfo"))->text(), QStringLiteral("Your email isn't verified yet"));

    ASSERT_TRUE(app.click(QStringLiteral("anotherEmail")));
    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/sign-in")));
    // The state is checked as well as the location, because giving up must end the session and not
    // merely change the page.
    EXPECT_TRUE(std::holds_alternative<SignedOut>(app.state()));
}

TEST(RestoreFailedScreen, ShowsWhyAndOffersAnImmediateRetryWithoutAWait) {
    AppUnderTest app(AppUnderTest::Options{.beforeStart = [](AppUnderTest& app) {
        app.keychain().values[QStringLiteral("refresh_token")] = QStringLiteral("stored-refresh-token");
        // A single answer of 500 is enough to end the restore on the failure page. The fault is
        // queued before the start because the refresh runs as the app comes up.
        app.backend().failNext(testbackend::Fault::failing(QStringLiteral("/v1/auth/refresh"), 500, QStringLiteral("INTERNAL")));
    }});
    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/restore-failed")));
    auto* message = app.shown<ThemedText>(QStringLiteral("restoreMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->text().isEmpty());
    auto* retry = app.shown<PrimaryActionButton>(QStringLiteral("retry"));
    ASSERT_NE(retry, nullptr);
    // The button can be pressed as soon as the page shows, with no clock advance before it, which
    // is what the test means by no wait.
    EXPECT_TRUE(retry->canPress());
    EXPECT_TRUE(app.shown<QAbstractButton>(QStringLiteral("signInAgain"))->isEnabled());

    ASSERT_TRUE(app.click(QStringLiteral("signInAgain")));
    // Read right after the click, before the sign-in page is awaited: while signing in again is
    // under way, retry must not be pressable too.
    EXPECT_FALSE(retry->canPress());
    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/sign-in")));
}

TEST(ProfileNameScreen, SavesTheTrimmedNameAndRefusesOneOfSpaces) {
    AppUnderTest app(AppUnderTest::Options{.beforeStart = [](AppUnderTest& app) {
        // The account is seeded without a display name, and that is why signing in leads to the
        // profile name page instead of the chats.
        app.backend().addSignInUser({.email = QStringLiteral("unnamed@example.com"), .password = QStringLiteral("harbour7light")});
    }});
    runTask(app.session().signInWithPassword(QStringLiteral("unnamed@example.com"), QStringLiteral("harbour7light")));
    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/profile/name")));
    // Four spaces trim to nothing, so the name falls below the minimum of one character and the
    // page stays where it is.
    app.type(QStringLiteral("name"), QStringLiteral("    "));
    ASSERT_TRUE(app.click(QStringLiteral("submit")));
    EXPECT_EQ(fieldError(app, QStringLiteral("name")), QStringLiteral("Name must be 1 to 50 characters"));
    EXPECT_EQ(app.location(), QStringLiteral("/profile/name"));

    app.type(QStringLiteral("name"), QStringLiteral("  Tuul  "));
    ASSERT_TRUE(app.click(QStringLiteral("submit")));
    ASSERT_TRUE(app.waitForLocation(QStringLiteral("/home/chats")));
    // The name is read from the signed-in state and not from the field, so it shows what was
    // saved: the two spaces on either side of Tuul are gone.
    const auto* signedIn = std::get_if<SignedIn>(&app.state());
    ASSERT_NE(signedIn, nullptr);
    EXPECT_EQ(signedIn->account.displayName, QStringLiteral("Tuul"));
}
