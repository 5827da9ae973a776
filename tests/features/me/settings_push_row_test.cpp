/*
 * Drives the push row of the settings screen inside a whole app, from the permission status it
 * shows to what a tap on it does. A tap on an answered status opens the system's settings, and one
 * on an undetermined status asks for permission. PushApp replaces the push service with a fake
 * whose status and answers the test sets and whose calls it counts; the desktop test keeps the
 * service MeApp comes with. The PushApp tests first wait for the request made by the first chats
 * tab, because it counts as request 1 and later checks build on that number.
 */
#include "features/me/me_app.h"

#include "core/settings/settings_providers.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/list_section_row.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "features/me/settings_screen.h"
#include "features/notifications/fake_push_service.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

const QString kNotifications = QStringLiteral("/home/me/settings?section=notifications");
const QString kPushRow = QStringLiteral("settingsPushPermission");

// The app with a device whose push the test decides.
struct PushApp {
    explicit PushApp(MeApp::Options options = {}) : me(withPush(std::move(options), push)) {}

    static MeApp::Options withPush(MeApp::Options options, const std::shared_ptr<FakePushService>& push) {
        // The override has to be in the options before MeApp is built from them. The fake goes in
        // as its base type, and the test keeps a shared pointer to the same object to steer it
        // while the app runs.
        options.overrides.push_back(pushServiceProvider.overrideWithValue(std::static_pointer_cast<PushService>(push)));
        return options;
    }

    ListSectionRow* row() { return me.app().shown<ListSectionRow>(kPushRow); }
    // A hidden label reads as an empty string, so "no value shown" and "status not there yet" can
    // be checked by comparing text.
    QString value() { return row()->valueLabel()->isVisible() ? row()->valueLabel()->text() : QString(); }
    // Clicks near the left edge at half height, away from the trailing end of the row, and then
    // lets the app settle so that callers can check the outcome directly.
    void tap() {
        ListSectionRow* shown = row();
        QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(20, shown->height() / 2));
        me.app().settle();
    }
    QString snack(SettingsScreen* settings) { return SnackBarHost::find(settings)->currentText(); }

    // Must stay declared before me. Members are initialised in declaration order, and the
    // constructor passes push to withPush while building me, so with the order swapped it would
    // read a pointer that does not exist yet.
    std::shared_ptr<FakePushService> push = std::make_shared<FakePushService>();
    MeApp me;
};

TEST(SettingsPushRow, ShowsTheStatusAndOpensTheSettingsOfAnAnsweredOne) {
    const struct {
        const char* name;
        PushAuthorization platform;
        QString value;
        QString subtitle;
    } cases[] = {
        {"allowed", PushAuthorization::allowed, QStringLiteral("Allowed"), QStringLiteral("Messages and calls while Ravolin is closed")},
        {"refused by the user", PushAuthorization::denied, QStringLiteral("Not allowed"),
         QStringLiteral("Off on this phone. Tap to open its settings.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PushApp app;
        app.push->platformStatus = c.platform;
        // The first chats tab asked already, and the user refused.
        ASSERT_TRUE(app.me.app().waitFor([&] { return app.push->permissionRequests == 1; }));
        SettingsScreen* settings = app.me.openSettings(kNotifications);
        ASSERT_NE(settings, nullptr);
        // The status arrives asynchronously and the label is hidden until then, so a non-empty
        // value marks the end of loading.
        ASSERT_TRUE(app.me.app().waitFor([&] { return !app.value().isEmpty(); }));
        EXPECT_EQ(app.value(), c.value);
        EXPECT_EQ(app.row()->subtitleLabel()->text(), c.subtitle);

        app.tap();
        // Both cases open the settings, the allowed one included. The request count stays at the 1
        // that came from the first chats tab.
        EXPECT_EQ(app.push->settingsOpened, 1);
        EXPECT_EQ(app.push->permissionRequests, 1) << "asked instead of opening the settings";
        EXPECT_EQ(app.snack(settings), QString());
    }
}

TEST(SettingsPushRow, TheDesktopShowsNotAllowedAndSaysItsSettingsCannotOpen) {
    const struct {
        bool mongolian;
        QString title;
        QString value;
        QString snack;
    } cases[] = {
        {false, QStringLiteral("Push notifications"), QStringLiteral("Not allowed"),
         QStringLiteral("Your phone's settings could not be opened.")},
        {true, QStringLiteral("Утасны мэдэгдэл"), QStringLiteral("Зөвшөөрөөгүй"), QStringLiteral("Утасны тохиргоог нээж чадсангүй.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mongolian ? "mn" : "en");
        // No override here, so there is no fake with counters to wait on. The answer the app
        // stores under push.permission tells when the first request is over.
        MeApp me(MeApp::Options{.mongolian = c.mongolian});
        // The first chats tab asked the desktop, which refused.
        const std::shared_ptr<KeyValueStore> store = me.app().container().read(sharedPreferencesProvider);
        ASSERT_TRUE(me.app().waitFor([&] { return store->getString(QStringLiteral("push.permission")) == QStringLiteral("denied"); }));
        SettingsScreen* settings = me.openSettings(kNotifications);
        ASSERT_NE(settings, nullptr);
        auto* row = me.app().shown<ListSectionRow>(kPushRow);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(me.app().waitFor([&] { return row->valueLabel()->isVisible(); }));
        EXPECT_EQ(row->titleLabel()->text(), c.title);
        EXPECT_EQ(me.text(QStringLiteral("settingsPushState")), c.value);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        me.app().settle();
        // The tap is the same one that opens the settings in the test above; here it fails, and
        // the failure is told in an error tone.
        EXPECT_EQ(SnackBarHost::find(settings)->currentText(), c.snack);
        EXPECT_EQ(SnackBarHost::find(settings)->currentTone(), SnackBarHost::Tone::error);
    }
}

TEST(SettingsPushRow, WhileTheStatusLoadsTheRowShowsNoValueAndTakesNoTap) {
    PushApp app;
    ASSERT_TRUE(app.me.app().waitFor([&] { return app.push->permissionRequests == 1; }));
    // Set only after the first request is done. From here a status read stays open until
    // heldStatus is completed, which keeps the row in its loading state for as long as the checks
    // need.
    app.push->statusHeld = true;
    ASSERT_NE(app.me.openSettings(kNotifications), nullptr);
    EXPECT_EQ(app.value(), QString());
    EXPECT_FALSE(app.row()->hasTapAction());
    EXPECT_FALSE(app.row()->showsChevron());
    // The tap is made although the row has no action: it must neither open the settings nor ask,
    // so both counts stay where they were.
    app.tap();
    EXPECT_EQ(app.push->settingsOpened, 0);
    EXPECT_EQ(app.push->permissionRequests, 1);

    // Completing the held read is enough to bring the row to life; the screen is not opened again.
    app.push->heldStatus.complete(PushAuthorization::allowed);
    ASSERT_TRUE(app.me.app().waitFor([&] { return app.value() == QStringLiteral("Allowed"); }));
    EXPECT_TRUE(app.row()->hasTapAction());
}

TEST(SettingsPushRow, TwoQuickTapsAskOnceAndAGrantReadsTheStatusAgainAndSyncsTheToken) {
    PushApp app;
    ASSERT_TRUE(app.me.app().waitFor([&] { return app.push->permissionRequests == 1; }));
    // The platform now reports that nobody was asked, although the app's first request is over. In
    // this state a tap asks instead of opening the settings.
    app.push->platformStatus = PushAuthorization::notDetermined;
    SettingsScreen* settings = app.me.openSettings(kNotifications);
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(app.me.app().waitFor([&] { return app.value() == QStringLiteral("Not asked yet"); }));
    // A baseline, as the app may have read the token before this point. Only the one extra read
    // after the grant is checked.
    const int tokenReads = app.push->tokenReads;

    // Holding the request open puts the second tap inside the first one's wait. The count goes
    // from 1 to 2 and must not reach 3.
    app.push->held = true;
    app.tap();
    app.tap();
    EXPECT_EQ(app.push->permissionRequests, 2);
    // The second tap answered from the stored refusal while the first request is open.
    EXPECT_EQ(app.snack(settings), QStringLiteral("Notifications are off. Turn them on in your phone's settings."));

    // The status changes before the answer is completed, because the grant makes the row read the
    // platform again and it has to find the new value.
    app.push->platformStatus = PushAuthorization::allowed;
    app.push->heldAnswer.complete(true);
    ASSERT_TRUE(app.me.app().waitFor([&] { return app.value() == QStringLiteral("Allowed"); }));
    ASSERT_TRUE(app.me.app().waitFor([&] { return app.push->tokenReads == tokenReads + 1; }));
    EXPECT_EQ(app.push->permissionRequests, 2);
    EXPECT_EQ(app.push->settingsOpened, 0);
}

TEST(SettingsPushRow, ComingBackToTheFrontReadsTheStatusAgain) {
    PushApp app;
    ASSERT_TRUE(app.me.app().waitFor([&] { return app.push->permissionRequests == 1; }));
    app.push->platformStatus = PushAuthorization::allowed;
    ASSERT_NE(app.me.openSettings(kNotifications), nullptr);
    ASSERT_TRUE(app.me.app().waitFor([&] { return app.value() == QStringLiteral("Allowed"); }));

    // Turned off in the system's settings, then back in the app.
    app.push->platformStatus = PushAuthorization::denied;
    const std::shared_ptr<AppLifecycle> lifecycle = app.me.app().container().read(appLifecycleProvider);
    // Going inactive must not cause a read: after settling, the row still says "Allowed" although
    // the platform already says denied. The change shows only once resumed is reported.
    lifecycle->report(AppLifecycleState::inactive);
    app.me.app().settle();
    EXPECT_EQ(app.value(), QStringLiteral("Allowed"));
    lifecycle->report(AppLifecycleState::resumed);
    ASSERT_TRUE(app.me.app().waitFor([&] { return app.value() == QStringLiteral("Not allowed"); }));
}

} // namespace
