/*
 * Walks the app through its auth pages once per look and saves a screenshot along the way, named
 * after the page and the look. Each look uses two app instances in turn. The first goes from
 * sign-in through sign-up, password reset and email verification to the profile name in one
 * session, so a step relies on the state the step before it left. The second starts with a stored
 * token and dropped refreshes to reach the restore-failed page. The assertions guard arrival at
 * the right page; no picture is compared with another.
 */
#include "e2e/app_under_test.h"

#include "app/router/app_router.h"
#include "core/async/run_task.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

const QString kEmail = QStringLiteral("saraa@example.com");
const QString kPassword = QStringLiteral("harbour7light");

struct Look {
    QString name;
    QSize size;
    bool dark;
};

const Look kLooks[] = {
    {QStringLiteral("narrow-light"), {900, 820}, false},
    {QStringLiteral("narrow-dark"), {900, 820}, true},
    {QStringLiteral("wide-light"), {1280, 860}, false},
    {QStringLiteral("wide-dark"), {1280, 860}, true},
};

} // namespace

// Pictures of every auth page in both widths and both themes, for review.
TEST(AuthScreensGallery, EveryPageInBothWidthsAndThemes) {
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.name.toStdString());
        {
            AppUnderTest app(AppUnderTest::Options{.size = look.size, .dark = look.dark});
            ASSERT_TRUE(app.waitForLocation(QStringLiteral("/sign-in")));
            app.screenshot(QStringLiteral("sign-in-") + look.name);
            app.router().push(QStringLiteral("/sign-up"));
            app.settle();
            // Neither value is acceptable, so submit leaves the form on screen with its field
            // errors, and that state is what the picture shows.
            app.type(QStringLiteral("email"), QStringLiteral("saraa@"));
            app.type(QStringLiteral("password"), QStringLiteral("short"));
            app.click(QStringLiteral("submit"));
            app.screenshot(QStringLiteral("sign-up-") + look.name);
            app.router().go(QStringLiteral("/reset-password"));
            app.settle();
            app.type(QStringLiteral("email"), kEmail);
            app.click(QStringLiteral("submit"));
            ASSERT_TRUE(app.waitFor([&] { return app.shown(QStringLiteral("resetNote")) != nullptr; }));
            app.screenshot(QStringLiteral("reset-password-") + look.name);

            runTask(app.session().signUp(kEmail, kPassword));
            ASSERT_TRUE(app.waitForLocation(QStringLiteral("/verify-email")));
            // Fifteen of the sixty seconds before a resend pass, so the picture catches the
            // countdown partway, with 45 s left.
            app.time().advance(std::chrono::seconds(15));
            app.screenshot(QStringLiteral("verify-email-") + look.name);
            // Follows the link of each mail the backend holds, so the address counts as verified
            // by the time the click below asks about it.
            for (const auto& mail : app.backend().identity().mails()) {
                app.backend().identity().followLink(mail.oobCode);
            }
            app.click(QStringLiteral("verified"));
            ASSERT_TRUE(app.waitForLocation(QStringLiteral("/profile/name")));
            app.screenshot(QStringLiteral("profile-name-") + look.name);
        }
        {
            AppUnderTest app(AppUnderTest::Options{.size = look.size, .dark = look.dark, .beforeStart = [](AppUnderTest& app) {
                // Both lines have to take effect before the app starts, because the stored token
                // makes it try a refresh at once.
                app.keychain().values[QStringLiteral("refresh_token")] = QStringLiteral("stored-refresh-token");
                app.backend().failNext(testbackend::Fault::dropping(QStringLiteral("/v1/auth/refresh"), 3));
            }});
            ASSERT_TRUE(app.waitForLocation(QStringLiteral("/restore-failed")));
            app.screenshot(QStringLiteral("restore-failed-") + look.name);
            app.router().go(QStringLiteral("/splash"));
        }
    }
}
