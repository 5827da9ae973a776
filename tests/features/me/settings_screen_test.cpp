/*
 * Runs the settings screen inside the full app against a test backend and follows each change to
 * where it ends: the widgets, the location, the requests received, the providers and the store on
 * disk. The password link and the account deletion share one guard, seen through busyKey and its
 * cooldown, while the notification, theme and language choices go to the KeyValueStore. Delays and
 * cooldowns pass by advancing the app's clock, so a test first waits until a request has reached
 * the backend. Rows are mostly looked up again by key before each check, so the checks read what
 * is shown at that moment.
 */
#include "features/me/me_app.h"

#include "app/router/app_router.h"
#include "core/async/run_task.h"
#include "core/settings/settings_providers.h"
#include "core/ui/list_section_row.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/segmented_choice.h"
#include "core/ui/settings_switch.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "features/me/delete_account_card.h"
#include "features/me/settings_screen.h"
#include "features/me/settings_section_tile.h"
#include "features/me/theme_chooser.h"
#include "identity/identity_store.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using testbackend::Fault;
using namespace std::chrono_literals;

namespace {

const QString kSendOobCode = QStringLiteral("/identity/v1/accounts:sendOobCode");

// Gives null when no such row is shown, and the tests use that as their check for absence.
ListSectionRow* row(MeApp& me, const QString& key) {
    return me.app().shown<ListSectionRow>(key);
}

// A fatal assertion leaves only the function it stands in. With a null target this helper returns
// early and the failure is recorded, but the calling test goes on.
void tap(MeApp& me, QWidget* target) {
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, target->height() / 2));
    me.app().settle();
}

// Null means either that the row is not shown or that its trailing widget is something other than
// a switch, such as the spinner of a busy row.
SettingsSwitch* switchOf(MeApp& me, const QString& rowKey) {
    ListSectionRow* shown = row(me, rowKey);
    return shown ? qobject_cast<SettingsSwitch*>(shown->trailing()) : nullptr;
}

// Counts only password reset mails to the app's own address, so other mail in the backend's list
// does not disturb the number.
int passwordMails(MeApp& me) {
    int count = 0;
    for (const auto& mail : me.backend().identity().mails()) {
        count += mail.requestType == QStringLiteral("PASSWORD_RESET") && mail.email == MeApp::kEmail;
    }
    return count;
}

TEST(SettingsScreen, ANarrowWindowListsTheSectionsAndA1100PxOneShowsTwoPanes) {
    // 1099 is the last width that gives the list; the resize to 1100 below crosses the breakpoint
    // by a single pixel.
    MeApp me(MeApp::Options{.size = QSize(1099, 800)});
    SettingsScreen* settings = me.openSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->layout(), SettingsScreen::Layout::list);
    EXPECT_EQ(settings->shownSection(), std::nullopt);
    const QStringList titles{"Account", "Privacy and safety", "Notifications", "Appearance"};
    const QStringList names{"account", "privacy", "notifications", "appearance"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(row(me, QStringLiteral("settings-") + names[i]), nullptr) << i;
        EXPECT_EQ(row(me, QStringLiteral("settings-") + names[i])->titleLabel()->text(), titles[i]);
    }
    // Pushed over the tab: it can go back.
    EXPECT_NE(me.app().shown(QStringLiteral("settingsBack")), nullptr);

    // The same screen changes its layout in place. The location names no section, so the list
    // shows none, while the wide layout needs one for its second pane and falls back to account.
    me.app().resize(QSize(1100, 800));
    EXPECT_EQ(settings->layout(), SettingsScreen::Layout::wide);
    EXPECT_EQ(settings->shownSection(), SettingsSection::account);
    EXPECT_NE(me.app().shown(QStringLiteral("settingsPanel-account")), nullptr);
    EXPECT_TRUE(me.app().shown<SettingsSectionTile>(QStringLiteral("settingsTile-account"))->isSelected());
    EXPECT_EQ(me.app().shown(QStringLiteral("settingsBack")), nullptr);

    // A tile goes to its section, in place.
    tap(me, me.app().shown(QStringLiteral("settingsTile-appearance")));
    EXPECT_EQ(me.app().location(), QStringLiteral("/home/me/settings?section=appearance"));
    EXPECT_NE(me.app().shown(QStringLiteral("settingsPanel-appearance")), nullptr);

    // A name that is not exactly a section's.
    settings = me.openSettings(QStringLiteral("/home/me/settings?section=Privacy"));
    // "Privacy" fails the exact match and counts as no name at all: the wide layout falls back to
    // account, and the narrow one shows the list and not a page.
    EXPECT_EQ(settings->shownSection(), SettingsSection::account);
    me.app().resize(QSize(1099, 800));
    EXPECT_EQ(settings->layout(), SettingsScreen::Layout::list);

    // A row of the list pushes its section's page.
    tap(me, row(me, QStringLiteral("settings-privacy")));
    EXPECT_EQ(me.app().location(), QStringLiteral("/home/me/settings?section=privacy"));
    // The tap pushed another screen on top of the list, so the pointer is fetched again; the old
    // one still means the list below.
    settings = qobject_cast<SettingsScreen*>(me.app().shown(QStringLiteral("SettingsScreen")));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->layout(), SettingsScreen::Layout::page);
    EXPECT_NE(me.app().shown(QStringLiteral("settingsPage-privacy")), nullptr);
    ASSERT_TRUE(me.app().click(QStringLiteral("settingsBack")));
    // Going back restores the earlier location as it was given, with the unmatched name still in
    // it.
    EXPECT_EQ(me.app().location(), QStringLiteral("/home/me/settings?section=Privacy"));
}

TEST(SettingsScreen, TheAccountSectionShowsWhatTheSessionKnows) {
    struct Case {
        const char* name;
        MeApp::Options options;
        bool account;
        bool passwordRow;
    };
    const Case cases[] = {
        {"signed in with a password", MeApp::Options{}, true, true},
        {"restored, without a password identity", MeApp::Options{.passwordSignIn = false}, true, false},
        {"no account", MeApp::Options{.signedIn = false}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeApp me(c.options);
        // Declared after me so that it is destroyed first, while the app it was placed in still
        // exists.
        std::unique_ptr<SettingsScreen> placed;
        // Without a session the screen is not reached by navigation. placeSettings puts one up
        // directly, and the test owns it through placed.
        if (c.options.signedIn) {
            ASSERT_NE(me.openSettings(QStringLiteral("/home/me/settings?section=account")), nullptr);
        } else {
            placed.reset(me.placeSettings(QStringLiteral("account")));
        }
        EXPECT_EQ(me.app().shown(QStringLiteral("settingsProfileSummary")) != nullptr, c.account);
        // The name and e-mail rows are there in all three cases and merely go empty without an
        // account, whereas the password row disappears when there is no password sign-in.
        EXPECT_EQ(row(me, QStringLiteral("settingsDisplayName"))->valueLabel()->text(), c.account ? QStringLiteral("Ann Lee") : QString());
        EXPECT_EQ(row(me, QStringLiteral("settingsEmail"))->valueLabel()->text(), c.account ? MeApp::kEmail : QString());
        // The e-mail is shown, not edited here.
        EXPECT_FALSE(row(me, QStringLiteral("settingsEmail"))->showsChevron());
        EXPECT_EQ(row(me, QStringLiteral("settingsPassword")) != nullptr, c.passwordRow);
        if (c.account) {
            EXPECT_EQ(me.text(QStringLiteral("settingsProfileName")), QStringLiteral("Ann Lee"));
            EXPECT_EQ(me.text(QStringLiteral("settingsProfileEmail")), MeApp::kEmail);
        }
    }
}

TEST(SettingsScreen, ThePasswordLinkAndTheDeletionRunOneAtATimeAndAWaitHoldsThemBoth) {
    MeApp me;
    SettingsScreen* settings = me.openSettings(QStringLiteral("/home/me/settings?section=account"));
    ASSERT_NE(settings, nullptr);
    // This pointer is used to the end of the test, so it relies on the card being updated in place
    // through every change of state.
    auto* deleteButton = me.app().shown<DangerOutlinedButton>(QStringLiteral("settingsDeleteAccount"));
    ASSERT_NE(deleteButton, nullptr);
    EXPECT_EQ(row(me, QStringLiteral("settingsPassword"))->subtitleLabel()->text(), QStringLiteral("Send a link to choose a new one"));

    // While the link is on its way only its row spins, and the deletion waits.
    me.backend().failNext(Fault::delayed(kSendOobCode, 3s));
    // The fault is registered before the tap because it applies to the next matching request. It
    // holds the answer for 3 s of the app's clock, which leaves time to look at the busy state.
    tap(me, row(me, QStringLiteral("settingsPassword")));
    // The clock may move only after the request has arrived, since the delay belongs to that
    // request.
    ASSERT_TRUE(me.app().waitFor([&] { return !me.backend().received(kSendOobCode).isEmpty(); }));
    EXPECT_EQ(settings->busyKey(), QStringLiteral("settingsPassword"));
    EXPECT_NE(qobject_cast<ProgressSpinner*>(row(me, QStringLiteral("settingsPassword"))->trailing()), nullptr);
    EXPECT_FALSE(row(me, QStringLiteral("settingsPassword"))->isEnabled());
    EXPECT_FALSE(deleteButton->isEnabled());
    // Disabled and busy are different states: the deletion is blocked by the other action, but its
    // own card must not spin.
    EXPECT_FALSE(deleteButton->isBusy());
    me.app().time().advance(3s);
    ASSERT_TRUE(me.app().waitFor([&] { return !settings->busyKey(); }));
    // Exactly one mail shows that the delayed request went through once and was not repeated.
    EXPECT_EQ(passwordMails(me), 1);
    EXPECT_EQ(SnackBarHost::find(settings)->currentText(),
              QStringLiteral("We sent a link to ann@example.com. Open it to choose a new password."));
    EXPECT_EQ(SnackBarHost::find(settings)->currentTone(), SnackBarHost::Tone::normal);
    EXPECT_EQ(row(me, QStringLiteral("settingsPassword"))->trailing(), nullptr);
    EXPECT_TRUE(deleteButton->isEnabled());

    // It may be sent again at once; the service's wait then holds every guarded action.
    Fault limited = Fault::failing(kSendOobCode, 429, QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));
    limited.message = QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER");
    // These seconds come back as the guard's cooldown. The row reads 30, then 29 after one second,
    // and after 29 more (1 + 29 = 30) it has its usual subtitle again and both controls are
    // enabled.
    limited.retryAfterSeconds = 30;
    me.backend().failNext(limited);
    tap(me, row(me, QStringLiteral("settingsPassword")));
    ASSERT_TRUE(me.app().waitFor([&] { return settings->guard().cooldown().remaining() == 30; }));
    EXPECT_EQ(row(me, QStringLiteral("settingsPassword"))->subtitleLabel()->text(), QStringLiteral("Try again in 30 s"));
    EXPECT_FALSE(row(me, QStringLiteral("settingsPassword"))->isEnabled());
    EXPECT_FALSE(deleteButton->isEnabled());
    // The refusal is shown as the form error, while the remaining seconds are shown in the row's
    // subtitle.
    EXPECT_EQ(me.text(QStringLiteral("formError")), QStringLiteral("Too many attempts. Please wait a moment."));
    me.app().time().advance(1s);
    me.app().settle();
    EXPECT_EQ(row(me, QStringLiteral("settingsPassword"))->subtitleLabel()->text(), QStringLiteral("Try again in 29 s"));
    me.app().time().advance(29s);
    me.app().settle();
    EXPECT_EQ(row(me, QStringLiteral("settingsPassword"))->subtitleLabel()->text(), QStringLiteral("Send a link to choose a new one"));
    EXPECT_TRUE(row(me, QStringLiteral("settingsPassword"))->isEnabled());
    EXPECT_TRUE(deleteButton->isEnabled());

    // The deletion's turn: its card spins, the password row waits.
    Fault slowDelete = Fault::delayed(QStringLiteral("/v1/me"), 3s);
    // The same path also serves PATCH, so the fault is limited to DELETE; otherwise another
    // request to /v1/me could use it up.
    slowDelete.method = QStringLiteral("DELETE");
    me.backend().failNext(slowDelete);
    ASSERT_TRUE(me.app().click(QStringLiteral("settingsDeleteAccount")));
    // The deletion needs three steps in the dialog: continue, the typed word, confirm. The busy
    // state is awaited only after the last one.
    ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteContinue")));
    me.typeInDialog(QStringLiteral("deleteWord"), QStringLiteral("delete"));
    ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteConfirm")));
    ASSERT_TRUE(me.app().waitFor([&] { return settings->busyKey() == QStringLiteral("settingsDeleteAccount"); }));
    EXPECT_TRUE(deleteButton->isBusy());
    EXPECT_TRUE(deleteButton->spinner()->isVisible());
    EXPECT_EQ(deleteButton->text(), QStringLiteral("Delete account"));
    EXPECT_EQ(row(me, QStringLiteral("settingsPassword"))->trailing(), nullptr);
    EXPECT_FALSE(row(me, QStringLiteral("settingsPassword"))->isEnabled());
    // busyKey can be set before the request reaches the backend. Waiting for one held answer makes
    // sure the 3 s advance releases it; a clock moved too early could leave the answer held.
    ASSERT_TRUE(me.app().waitFor([&] { return me.backend().heldAnswers() == 1; }));
    me.app().time().advance(3s);
    ASSERT_TRUE(me.app().waitForLocation(QStringLiteral("/sign-in")));
}

TEST(SettingsScreen, HidingTheOnlineStatusSendsOnlyThatAndAFailureLeavesTheSwitchAsStored) {
    MeApp me;
    me.openSettings(QStringLiteral("/home/me/settings?section=privacy"));
    SettingsSwitch* presence = switchOf(me, QStringLiteral("settingsShowPresence"));
    ASSERT_NE(presence, nullptr);
    EXPECT_TRUE(presence->value());

    QTest::mouseClick(presence, Qt::LeftButton);
    // Waits for the account itself to change and not for the switch, so the checks below start
    // from the value the app has taken over.
    ASSERT_TRUE(me.app().waitFor([&] { return me.account() && !me.account()->showPresence; }));
    const QList<QJsonObject> onlyPresence{QJsonObject{{QStringLiteral("showPresence"), false}}};
    // The whole list is compared, so a second request or any further field in the body would fail
    // the test.
    EXPECT_EQ(me.patches(), onlyPresence);
    EXPECT_FALSE(switchOf(me, QStringLiteral("settingsShowPresence"))->value());

    // The row asks for the other value too; a refusal is told and the switch stays.
    Fault refused = Fault::failing(QStringLiteral("/v1/me"), 500, QStringLiteral("INTERNAL"));
    // Limited to PATCH for the same reason as the deletion's fault: other methods use this path as
    // well.
    refused.method = QStringLiteral("PATCH");
    me.backend().failNext(refused);
    // The row asks for the opposite of the stored value. False is stored by now, so the second
    // patch carries true; the 500 leaves both the switch and the account at false.
    tap(me, row(me, QStringLiteral("settingsShowPresence")));
    ASSERT_TRUE(me.app().waitFor([&] { return !me.text(QStringLiteral("formError")).isEmpty(); }));
    EXPECT_EQ(me.patches().size(), 2);
    EXPECT_EQ(me.patches()[1], (QJsonObject{{QStringLiteral("showPresence"), true}}));
    EXPECT_EQ(me.text(QStringLiteral("formError")), QStringLiteral("Something went wrong. Please try again."));
    EXPECT_FALSE(switchOf(me, QStringLiteral("settingsShowPresence"))->value());
    EXPECT_FALSE(me.account()->showPresence);
}

TEST(SettingsScreen, TheListSwitchesStoreAtOnceAndQuickChangesOfDifferentSettingsAllSurvive) {
    MeApp me;
    me.openSettings(QStringLiteral("/home/me/settings?section=notifications"));
    ProviderContainer& container = me.app().container();
    const std::shared_ptr<KeyValueStore> store = container.read(sharedPreferencesProvider);
    const QStringList keys{"settingsNotifyMessages", "settingsNotifyRequests", "settingsNotifyMissedCalls"};
    for (const QString& key : keys) {
        EXPECT_TRUE(switchOf(me, key)->value()) << key.toStdString();
    }
    // Three changes in one turn: a switch, a switch, a row.
    QTest::mouseClick(switchOf(me, keys[0]), Qt::LeftButton);
    // There is no wait between the clicks. A change that wrote back all three values from an older
    // copy would undo the one before it, and the wait for allOff would fail.
    QTest::mouseClick(switchOf(me, keys[1]), Qt::LeftButton);
    QTest::mouseClick(row(me, keys[2]), Qt::LeftButton, {}, QPoint(20, 20));
    const NotificationSettings allOff{false, false, false};
    ASSERT_TRUE(me.app().waitFor([&] { return container.read(notificationSettingsProvider) == allOff; }));
    // A new store opened on the same path reads the file, so this checks what was written to disk
    // and not what the running app holds in memory.
    EXPECT_EQ(readNotificationSettings(KeyValueStore(store->path())), (NotificationSettings{false, false, false}));
    for (const QString& key : keys) {
        EXPECT_FALSE(switchOf(me, key)->value()) << key.toStdString();
    }

    me.openSettings(QStringLiteral("/home/me/settings?section=appearance"));
    auto* chooser = me.app().shown<ThemeChooser>(QStringLiteral("settingsTheme"));
    auto* language = me.app().shown<SegmentedChoice>(QStringLiteral("settingsLanguage"));
    ASSERT_NE(chooser, nullptr);
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(chooser->current(), ThemeMode::system);
    EXPECT_EQ(language->selected(), QStringLiteral("system"));
    QTest::mouseClick(chooser->card(ThemeMode::dark), Qt::LeftButton);
    // The language buttons are picked by position: index 1 is "mn" here and index 2 is "en" in the
    // next test. Changing the order of the choices means changing these indexes.
    QTest::mouseClick(language->findChildren<QAbstractButton*>()[1], Qt::LeftButton);
    const AppSettings both{QStringLiteral("mn"), ThemeMode::dark};
    // Theme and language live in one AppSettings value, so waiting for both together shows that
    // neither click overwrote the other.
    ASSERT_TRUE(me.app().waitFor([&] { return container.read(appSettingsProvider) == both; }));
    EXPECT_EQ(store->getString(QStringLiteral("settings.theme")), QStringLiteral("dark"));
    EXPECT_EQ(store->getString(QStringLiteral("settings.language")), QStringLiteral("mn"));
    EXPECT_EQ(me.app().shown<ThemeChooser>(QStringLiteral("settingsTheme"))->current(), ThemeMode::dark);

    // A code the app does not know follows the system: the key goes.
    runTask(container.read(appSettingsProvider.notifier()).setLanguage(QStringLiteral("fr")));
    me.app().settle();
    // Following the system is stored as the absence of the key, which matches the empty language
    // in AppSettings.
    EXPECT_FALSE(store->contains(QStringLiteral("settings.language")));
    EXPECT_EQ(me.app().shown<SegmentedChoice>(QStringLiteral("settingsLanguage"))->selected(), QStringLiteral("system"));
}

TEST(SettingsScreen, ASettingThatCannotBeStoredIsLoggedAndTheControlShowsTheStoredValue) {
    MeApp me;
    ProviderContainer& container = me.app().container();
    const std::shared_ptr<KeyValueStore> store = container.read(sharedPreferencesProvider);
    // The first chats tab stores the push answer ("asked", then "denied" on the desktop);
    // once that is on disk the app writes nothing until the test acts, and no late write
    // puts the file back in the folder's place.
    const QString pushAnswer = QStringLiteral("push.permission");
    ASSERT_TRUE(me.app().waitFor([&] { return store->getString(pushAnswer) == QStringLiteral("denied"); }));
    runTask(store->setString(pushAnswer, QStringLiteral("denied")));
    // A folder where the file goes: every write fails and leaves the values as they were.
    QFile::remove(store->path());
    // The folder takes the store's own file path. It can be made only because the file was removed
    // just before, as mkpath fails where a file stands.
    ASSERT_TRUE(QDir().mkpath(store->path()));
    // Capturing starts after the set-up and before the first click, so the log lines counted below
    // come from the three changes made here.
    LogCapture log;

    me.openSettings(QStringLiteral("/home/me/settings?section=notifications"));
    QTest::mouseClick(switchOf(me, QStringLiteral("settingsNotifyMessages")), Qt::LeftButton);
    // The log line is the sign that the write has failed. Checking the switch before it would pass
    // even if the change were still on its way.
    ASSERT_TRUE(me.app().waitFor([&] { return log.contains(QStringLiteral("settings: not saved (KeyValueStoreError)")); }));
    EXPECT_TRUE(switchOf(me, QStringLiteral("settingsNotifyMessages"))->value());
    EXPECT_TRUE(container.read(notificationSettingsProvider).messages);

    me.openSettings(QStringLiteral("/home/me/settings?section=appearance"));
    auto* language = me.app().shown<SegmentedChoice>(QStringLiteral("settingsLanguage"));
    QTest::mouseClick(language->findChildren<QAbstractButton*>()[2], Qt::LeftButton);
    // The choice shows the click at once, then the stored value again.
    EXPECT_EQ(language->selected(), QStringLiteral("en"));
    // Each failed write adds one line: the switch gave the first, the language gives the second
    // and the theme below the third. Waiting for the exact count ties each check to its own
    // failure.
    ASSERT_TRUE(me.app().waitFor([&] { return log.lines().filter(QStringLiteral("settings: not saved")).size() == 2; }));
    EXPECT_EQ(me.app().shown<SegmentedChoice>(QStringLiteral("settingsLanguage"))->selected(), QStringLiteral("system"));
    QTest::mouseClick(me.app().shown<ThemeChooser>(QStringLiteral("settingsTheme"))->card(ThemeMode::dark), Qt::LeftButton);
    ASSERT_TRUE(me.app().waitFor([&] { return log.lines().filter(QStringLiteral("settings: not saved")).size() == 3; }));
    EXPECT_EQ(me.app().shown<ThemeChooser>(QStringLiteral("settingsTheme"))->current(), ThemeMode::system);
    // The provider is read as well as the controls, since a failed write must leave the app's
    // state at the stored values and not just redraw a button.
    EXPECT_EQ(container.read(appSettingsProvider), (AppSettings{std::nullopt, ThemeMode::system}));
    // What stands at the store's path is now a folder, so it takes a recursive removal and not
    // QFile::remove.
    QDir(store->path()).removeRecursively();
}

} // namespace
