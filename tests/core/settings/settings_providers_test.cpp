/*
 * Checks the settings notifiers and the folder getters against real files in temporary
 * directories. The notifiers get their KeyValueStore through an override of
 * sharedPreferencesProvider, and runTask drives each setter or getter task to its end. Results are
 * then compared in the provider's state, in the store's keys and in a second store opened on the
 * same path. One test makes every write fail, which shows that state is published only after the
 * write has succeeded.
 */
#include "core/async/run_task.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider_container.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;

namespace {

// The order of the members matters: the store's path needs dir, and the container's override needs
// store. Destruction runs the other way, so the container is gone before the directory is removed.
struct SettingsFixture {
    QTemporaryDir dir;
    std::shared_ptr<KeyValueStore> store = std::make_shared<KeyValueStore>(dir.filePath(QStringLiteral("prefs.json")));
    ProviderContainer container{{sharedPreferencesProvider.overrideWithValue(store)}};
};

} // namespace

TEST(SharedPreferencesProvider, FailsWithItsMessageWhenNotOverridden) {
    ProviderContainer container;
    // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
    try {
        container.read(sharedPreferencesProvider);
        ADD_FAILURE() << "read without an override";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("sharedPreferencesProvider must be overridden"));
    }
}

TEST(AppSettingsNotifier, AFirstStartHasNoLanguageTheSystemThemeAndEverySwitchOn) {
    SettingsFixture f;
    EXPECT_EQ(f.container.read(appSettingsProvider), (AppSettings{std::nullopt, ThemeMode::system}));
    EXPECT_EQ(f.container.read(notificationSettingsProvider), (NotificationSettings{true, true, true}));
}

TEST(AppSettingsNotifier, StoresBeforePublishingAndTreatsUnknownLanguagesAsNone) {
    SettingsFixture f;
    QList<AppSettings> published;
    auto subscription = f.container.listen(appSettingsProvider,
                                           [&](const std::optional<AppSettings>&, const AppSettings& next) { published << next; });
    auto& notifier = f.container.read(appSettingsProvider.notifier());

    runTask(notifier.setLanguage(QStringLiteral("mn")));
    EXPECT_EQ(f.store->getString(QStringLiteral("settings.language")), QStringLiteral("mn"));
    runTask(notifier.setThemeMode(ThemeMode::dark));
    EXPECT_EQ(f.store->getString(QStringLiteral("settings.theme")), QStringLiteral("dark"));
    // "de" is not accepted as a language: the key is removed rather than written, and the
    // published language goes from "mn" to none.
    runTask(notifier.setLanguage(QStringLiteral("de")));
    EXPECT_FALSE(f.store->contains(QStringLiteral("settings.language")));
    // The language is already none here, so this call publishes nothing. That is why four setter
    // calls give three entries.
    runTask(notifier.setLanguage(std::nullopt));

    ASSERT_EQ(published.size(), 3);
    EXPECT_EQ(published[0], (AppSettings{QStringLiteral("mn"), ThemeMode::system}));
    EXPECT_EQ(published[1], (AppSettings{QStringLiteral("mn"), ThemeMode::dark}));
    EXPECT_EQ(published[2], (AppSettings{std::nullopt, ThemeMode::dark}));
    // A second store on the same path has to read the file, so this proves the values reached the
    // disk and not just the first store's memory.
    EXPECT_EQ(readAppSettings(KeyValueStore(f.store->path())), published.back());
}

TEST(AppSettingsNotifier, AFailedWritePublishesNothing) {
    QTemporaryDir dir;
    // A plain file stands where the store's path needs a directory, so nothing can be written at
    // blocked/prefs.json.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    auto store = std::make_shared<KeyValueStore>(dir.filePath(QStringLiteral("blocked/prefs.json")));
    ProviderContainer container{{sharedPreferencesProvider.overrideWithValue(store)}};
    int changes = 0;
    auto subscription = container.listen(appSettingsProvider, [&](const auto&, const auto&) { ++changes; });
    auto notifications = container.listen(notificationSettingsProvider, [&](const auto&, const auto&) { ++changes; });

    // Dark differs from the default theme, so a publish before the failed write would be counted.
    EXPECT_THROW(runTask(container.read(appSettingsProvider.notifier()).setThemeMode(ThemeMode::dark)), KeyValueStoreError);
    EXPECT_THROW(runTask(container.read(notificationSettingsProvider.notifier()).setMessages(false)), KeyValueStoreError);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(container.read(appSettingsProvider).themeMode, ThemeMode::system);
    EXPECT_TRUE(container.read(notificationSettingsProvider).messages);
}

TEST(NotificationSettingsNotifier, EachSetterChangesOnlyItsSwitch) {
    SettingsFixture f;
    auto& notifier = f.container.read(notificationSettingsProvider.notifier());
    runTask(notifier.setFriendRequests(false));
    EXPECT_EQ(f.container.read(notificationSettingsProvider), (NotificationSettings{true, false, true}));
    runTask(notifier.setMissedCalls(false));
    runTask(notifier.setMessages(false));
    runTask(notifier.setFriendRequests(true));
    // Traced from {true, false, true}: missed calls off gives {true, false, false}, messages off
    // {false, false, false}, friend requests on {false, true, false}.
    EXPECT_EQ(f.container.read(notificationSettingsProvider), (NotificationSettings{false, true, false}));
    EXPECT_EQ(readNotificationSettings(KeyValueStore(f.store->path())), (NotificationSettings{false, true, false}));
}

TEST(FolderGetters, AnswerTheSameFolderKeepItsContentAndMakeItAgainOnceDeleted) {
    QTemporaryDir dir;
    // The temporary directory has no "support" folder yet, so the getter has to make both levels.
    const FolderGetter outbox = creatingFolderGetter([&] { return dir.filePath(QStringLiteral("support")); },
                                                     QStringLiteral("chat_outbox"));
    const QString first = runTask(outbox());
    EXPECT_EQ(first, dir.filePath(QStringLiteral("support/chat_outbox")));
    EXPECT_TRUE(QDir(first).exists());
    // This file would be lost if a second call emptied or replaced the folder.
    QFile kept(QDir(first).filePath(QStringLiteral("m1.jpg")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    EXPECT_EQ(runTask(outbox()), first);
    EXPECT_TRUE(kept.exists());

    // The sign-out wipe deletes such folders; the next user's files need them again.
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("support"))).removeRecursively());
    // The same getter is called again, so it may not remember from an earlier call that the folder
    // exists.
    EXPECT_EQ(runTask(outbox()), first);
    EXPECT_TRUE(QDir(first).exists());

    ProviderContainer container;
    // Nothing is overridden here, so the parent folder is the provider's own choice and only the
    // end of the path is compared.
    EXPECT_TRUE(runTask(container.read(outboxDirectoryProvider)()).endsWith(QStringLiteral("/chat_outbox")));
}

TEST(FolderGetters, AFolderThatCannotBeMadeFailsTheCall) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    const FolderGetter getter = creatingFolderGetter([&] { return dir.filePath(QStringLiteral("file")); },
                                                     QStringLiteral("chat_files"));
    EXPECT_THROW(runTask(getter()), FolderError);
    // Here the callable that names the parent fails, and its error has to reach whoever runs the
    // task.
    EXPECT_THROW(runTask(creatingFolderGetter([]() -> QString { throw FolderError(QStringLiteral("no such folder")); },
                                              QStringLiteral("chat_files"))()),
                 FolderError);
}
