#include "core/async/run_task.h"
#include "core/l10n/localizations_scope.h"
#include "core/settings/key_value_store.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider_container.h"
#include "core/ui/app_lifecycle.h"
#include "features/auth/data/session_controller.h"
#include "features/notifications/app_badge.h"
#include "features/notifications/devices_api.h"
#include "features/notifications/fake_push_service.h"
#include "features/notifications/notification_fixtures.h"
#include "features/notifications/push_permission.h"
#include "features/notifications/push_permission_gate.h"
#include "features/notifications/push_setup_gate.h"
#include "features/notifications/push_token_controller.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace ravolin::test {
namespace {

// The app icon's badge, counting its clears, failing on demand.
class CountedBadge final : public AppBadge {
public:
    QCoro::Task<> clear() override {
        ++clears;
        if (fails) {
            throw StateError(u"no badge service"_s);
        }
        co_return;
    }

    int clears = 0;
    bool fails = false;
};

// The gates over a real preferences file, a device whose push the test decides, a token
// controller of whoever the test signs in (a sync shows as a read of the device's token:
// with no platform name nothing reaches the backend), and a lifecycle the test reports.
class PushGatesTest : public ::testing::Test {
protected:
    PushGatesTest() {
        push->platform = std::nullopt;
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            sessionControllerProvider.overrideWith([] { return std::make_unique<ScriptedSession>(); }),
            appLifecycleProvider.overrideWithValue(lifecycle),
            sharedPreferencesProvider.overrideWithValue(store),
            pushServiceProvider.overrideWithValue(std::static_pointer_cast<PushService>(push)),
            appBadgeProvider.overrideWithValue(std::static_pointer_cast<AppBadge>(badge)),
            devicesApiProvider.overrideWith([](Ref&) { return std::make_shared<DevicesApi>(nullptr); }),
        });
        content->resize(320, 480);
        new LocalizationsScope(content.get(), appLocalizationsDelegate.load(u"en"_s));
    }

    void signIn() {
        SignedIn state;
        state.account.id = 7;
        container->read(sessionControllerProvider.notifier()).setState(state);
    }
    // Lets the posted steps (the turn after a first frame, detached work) run.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    std::optional<QString> storedAnswer() const { return store->getString(PushPermission::kAnswerKey); }

    QTemporaryDir dir;
    std::shared_ptr<KeyValueStore> store = std::make_shared<KeyValueStore>(dir.filePath(u"preferences.json"_s));
    std::shared_ptr<FakePushService> push = std::make_shared<FakePushService>();
    std::shared_ptr<CountedBadge> badge = std::make_shared<CountedBadge>();
    std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> content = std::make_unique<QWidget>();
};

TEST_F(PushGatesTest, TheFirstRunRequestComesOnceAfterTheTabFirstShows) {
    new PushPermissionGate(*container, content.get());
    settle();
    EXPECT_EQ(push->permissionRequests, 0) << "asked before the tab showed";

    // Shown and hidden again before its first frame was followed up: no request.
    content->show();
    content->hide();
    settle();
    EXPECT_EQ(push->permissionRequests, 0);
    EXPECT_EQ(storedAnswer(), std::nullopt);

    // Another tab, shown: one request, refused and remembered; showing again asks nothing.
    auto tab = std::make_unique<QWidget>();
    new PushPermissionGate(*container, tab.get());
    tab->show();
    ASSERT_TRUE(waitUntil([&] { return storedAnswer() == u"denied"_s; }));
    tab->hide();
    tab->show();
    auto later = std::make_unique<QWidget>();
    new PushPermissionGate(*container, later.get());
    later->show();
    settle();
    EXPECT_EQ(push->permissionRequests, 1);
}

TEST_F(PushGatesTest, AGrantedFirstRunRequestSyncsTheSignedInUsersToken) {
    signIn();
    push->grant = true;
    new PushPermissionGate(*container, content.get());
    content->show();
    ASSERT_TRUE(waitUntil([&] { return push->tokenReads == 1; }));
    EXPECT_EQ(storedAnswer(), u"granted"_s);
}

TEST_F(PushGatesTest, TheSetupGateClearsTheBadgeOfASignedInUserAndSyncsOnResume) {
    auto signedOutHome = std::make_unique<QWidget>();
    new LocalizationsScope(signedOutHome.get(), appLocalizationsDelegate.load(u"en"_s));
    new PushSetupGate(*container, signedOutHome.get());
    lifecycle->report(AppLifecycleState::resumed);
    settle();
    EXPECT_EQ(badge->clears, 0) << "cleared while signed out";
    EXPECT_EQ(push->tokenReads, 0);
    signedOutHome.reset();

    signIn();
    new PushSetupGate(*container, content.get());
    settle();
    EXPECT_EQ(badge->clears, 1);
    EXPECT_EQ(push->tokenReads, 0);

    // Paused and back: a token sync is queued and the badge cleared again.
    lifecycle->report(AppLifecycleState::paused);
    lifecycle->report(AppLifecycleState::resumed);
    ASSERT_TRUE(waitUntil([&] { return push->tokenReads == 1; }));
    EXPECT_EQ(badge->clears, 2);

    badge->fails = true;
    LogCapture log;
    lifecycle->report(AppLifecycleState::resumed);
    settle();
    EXPECT_TRUE(log.contains(u"push: badge not cleared (StateError)"_s)) << log.joined().toStdString();
}

TEST_F(PushGatesTest, TheChannelsAreMadeAgainOnlyWhenTheLanguageChanges) {
    auto* scope = LocalizationsScope::find(content.get());
    new PushSetupGate(*container, content.get());
    content->show();
    settle();
    EXPECT_EQ(push->messagesChannels, 1);
    EXPECT_EQ(push->socialChannels, 1);

    // The same language again, then another one, then a failure of both.
    scope->setTexts(appLocalizationsDelegate.load(u"en"_s));
    settle();
    EXPECT_EQ(push->messagesChannels, 1);
    scope->setTexts(appLocalizationsDelegate.load(u"mn"_s));
    settle();
    EXPECT_EQ(push->messagesChannels, 2);
    EXPECT_EQ(push->socialChannels, 2);

    push->channelsFail = true;
    LogCapture log;
    scope->setTexts(appLocalizationsDelegate.load(u"en"_s));
    settle();
    EXPECT_EQ(push->messagesChannels, 3);
    EXPECT_EQ(push->socialChannels, 3);
    EXPECT_TRUE(log.contains(u"push: channel not created (StateError)"_s)) << log.joined().toStdString();
    EXPECT_TRUE(log.contains(u"push: social channel not created (StateError)"_s));
}

} // namespace
} // namespace ravolin::test
