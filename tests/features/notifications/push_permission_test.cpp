#include "core/async/run_task.h"
#include "core/settings/key_value_store.h"
#include "features/notifications/fake_push_service.h"
#include "features/notifications/push_permission.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace ravolin::test {
namespace {

// The push permission over a real preferences file and a device whose answers the test
// decides.
class PushPermissionTest : public ::testing::Test {
protected:
    void remember(const std::optional<QString>& answer) {
        if (answer) {
            runTask(store->setString(PushPermission::kAnswerKey, *answer));
        } else {
            runTask(store->remove(PushPermission::kAnswerKey));
        }
    }
    // The answer as the file on disk holds it.
    std::optional<QString> answerOnDisk() const { return KeyValueStore(store->path()).getString(PushPermission::kAnswerKey); }

    QTemporaryDir dir;
    std::shared_ptr<KeyValueStore> store = std::make_shared<KeyValueStore>(dir.filePath(u"preferences.json"_s));
    std::shared_ptr<FakePushService> push = std::make_shared<FakePushService>();
    PushPermission permission{store, push};
};

TEST_F(PushPermissionTest, TheStatusIsThePlatformsRefinedByTheRememberedAnswer) {
    const struct {
        const char* name;
        PushAuthorization platform;
        bool readFails;
        std::optional<QString> stored;
        PushAuthorization expected;
    } cases[] = {
        {"refused, never asked", PushAuthorization::denied, false, std::nullopt, PushAuthorization::notDetermined},
        {"refused, asked before the app ended", PushAuthorization::denied, false, u"asked"_s, PushAuthorization::notDetermined},
        {"refused, refused by the user", PushAuthorization::denied, false, u"denied"_s, PushAuthorization::denied},
        {"refused, once granted", PushAuthorization::denied, false, u"granted"_s, PushAuthorization::denied},
        {"allowed, never asked", PushAuthorization::allowed, false, std::nullopt, PushAuthorization::allowed},
        {"allowed, refused by the user", PushAuthorization::allowed, false, u"denied"_s, PushAuthorization::allowed},
        {"not determined", PushAuthorization::notDetermined, false, u"granted"_s, PushAuthorization::notDetermined},
        {"unreadable, granted", PushAuthorization::allowed, true, u"granted"_s, PushAuthorization::allowed},
        {"unreadable, refused", PushAuthorization::allowed, true, u"denied"_s, PushAuthorization::denied},
        {"unreadable, asked", PushAuthorization::allowed, true, u"asked"_s, PushAuthorization::notDetermined},
        {"unreadable, never asked", PushAuthorization::allowed, true, std::nullopt, PushAuthorization::notDetermined},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        push->platformStatus = c.platform;
        push->statusFails = c.readFails;
        remember(c.stored);
        LogCapture log;
        EXPECT_EQ(runTask(permission.status()), c.expected);
        EXPECT_EQ(log.contains(u"push: permission not read (StateError)"_s), c.readFails) << log.joined().toStdString();
    }
}

TEST_F(PushPermissionTest, TheFirstRunRequestAsksOnlyWhileNoAnswerIsRemembered) {
    // An earlier run ended during its request: "asked" stays, and nothing is asked again.
    remember(u"asked"_s);
    EXPECT_FALSE(runTask(permission.askOnce()));
    EXPECT_EQ(push->permissionRequests, 0);

    // Refused: "denied" is remembered and the first run never asks again.
    remember(std::nullopt);
    EXPECT_FALSE(runTask(permission.askOnce()));
    EXPECT_EQ(answerOnDisk(), u"denied"_s);
    push->grant = true;
    EXPECT_FALSE(runTask(permission.askOnce()));
    EXPECT_EQ(push->permissionRequests, 1);

    // Granted, and "asked" is on disk before the platform answers.
    remember(std::nullopt);
    push->held = true;
    QCoro::Task<bool> asking = permission.askOnce();
    ASSERT_TRUE(waitUntil([&] { return push->permissionRequests == 2; }));
    EXPECT_EQ(answerOnDisk(), u"asked"_s);
    EXPECT_TRUE(permission.isAsking());
    // Meanwhile a second first-run request gives up at once.
    EXPECT_FALSE(runTask(permission.askOnce()));
    push->heldAnswer.complete(true);
    EXPECT_TRUE(runTask(std::move(asking)));
    EXPECT_EQ(answerOnDisk(), u"granted"_s);
    EXPECT_FALSE(permission.isAsking());
    EXPECT_EQ(push->permissionRequests, 2);
}

TEST_F(PushPermissionTest, TwoQuickSettingsRequestsMakeOnePlatformRequest) {
    const struct {
        const char* name;
        std::optional<QString> stored;
        bool secondAnswer;
    } cases[] = {
        {"nothing granted yet", std::nullopt, false},
        {"granted before", u"granted"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<FakePushService>();
        PushPermission shown(store, device);
        remember(c.stored);
        device->held = true;
        QCoro::Task<bool> first = shown.askAgain();
        // The second answers from the store at once, while the first is still open.
        EXPECT_EQ(runTask(shown.askAgain()), c.secondAnswer);
        device->heldAnswer.complete(true);
        EXPECT_TRUE(runTask(std::move(first)));
        EXPECT_EQ(device->permissionRequests, 1);
        EXPECT_EQ(answerOnDisk(), u"granted"_s);
        EXPECT_FALSE(shown.isAsking());
    }
}

TEST_F(PushPermissionTest, FailuresAreLoggedAndAnsweredSafely) {
    push->requestFails = true;
    {
        SCOPED_TRACE("the first-run request");
        LogCapture log;
        EXPECT_FALSE(runTask(permission.askOnce()));
        EXPECT_TRUE(log.contains(u"push: permission not asked (StateError)"_s)) << log.joined().toStdString();
        EXPECT_FALSE(permission.isAsking());
        // It started: the next run does not ask.
        EXPECT_EQ(answerOnDisk(), u"asked"_s);
    }
    {
        SCOPED_TRACE("the settings' request answers from the store");
        remember(u"granted"_s);
        LogCapture log;
        EXPECT_TRUE(runTask(permission.askAgain()));
        EXPECT_TRUE(log.contains(u"push: permission not asked (StateError)"_s));
        EXPECT_FALSE(permission.isAsking());
    }
    {
        SCOPED_TRACE("opening the settings");
        EXPECT_TRUE(runTask(permission.openSettings()));
        push->settingsOpen = false;
        EXPECT_FALSE(runTask(permission.openSettings()));
        push->settingsFail = true;
        LogCapture log;
        EXPECT_FALSE(runTask(permission.openSettings()));
        EXPECT_TRUE(log.contains(u"push: settings not opened (StateError)"_s));
    }
}

TEST(DesktopPushPermission, TheDesktopRefusesAndCannotOpenSettings) {
    QTemporaryDir dir;
    auto store = std::make_shared<KeyValueStore>(dir.filePath(u"preferences.json"_s));
    PushPermission permission(store, std::make_shared<DesktopPushService>());
    EXPECT_EQ(runTask(permission.status()), PushAuthorization::notDetermined);
    EXPECT_FALSE(runTask(permission.askOnce()));
    EXPECT_EQ(permission.storedAnswer(), u"denied"_s);
    EXPECT_EQ(runTask(permission.status()), PushAuthorization::denied);
    EXPECT_FALSE(runTask(permission.askAgain()));
    EXPECT_FALSE(runTask(permission.openSettings()));
}

} // namespace
} // namespace ravolin::test
