#pragma once

#include "core/settings/app_settings.h"
#include "core/settings/key_value_store.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/util/standard_folders.h"

#include <QCoroTask>
#include <functional>
#include <memory>

namespace ravolin {

// The key-value store opened at start-up; start-up always puts the opened store in its place.
inline const Provider<std::shared_ptr<KeyValueStore>> sharedPreferencesProvider =
    Provider<std::shared_ptr<KeyValueStore>>::mustBeOverridden("sharedPreferencesProvider");

// Language and theme. Every setter writes the store first and publishes only after the
// write has succeeded, so the published settings and the store always agree.
class AppSettingsNotifier final : public Notifier<AppSettings> {
public:
    AppSettings build() override;

    // A code other than "mn" or "en" counts as none: follow the system's language.
    QCoro::Task<> setLanguage(std::optional<QString> code);
    QCoro::Task<> setThemeMode(ThemeMode mode);
};

inline const NotifierProvider<AppSettingsNotifier> appSettingsProvider{"appSettingsProvider"};

// The three notification switches, each on unless the user turned it off.
class NotificationSettingsNotifier final : public Notifier<NotificationSettings> {
public:
    NotificationSettings build() override;

    QCoro::Task<> setMessages(bool on);
    QCoro::Task<> setFriendRequests(bool on);
    QCoro::Task<> setMissedCalls(bool on);

private:
    QCoro::Task<> setSwitch(const QString& key, bool on, bool NotificationSettings::*field);
};

inline const NotifierProvider<NotificationSettingsNotifier> notificationSettingsProvider{"notificationSettingsProvider"};

// The store a settings notifier writes to, read through that notifier's container.
std::shared_ptr<KeyValueStore> settingsPreferencesOf(Ref& ref);

// Answers a folder, creating it with its parents when it is missing.
using FolderGetter = std::function<QCoro::Task<QString>()>;

// A getter of the folder name inside the platform folder that base answers. Each call
// makes the folder again when it is gone (the sign-out wipe deletes such folders); the
// check and the creation run on the worker pool. A platform folder that cannot be found
// or a folder that cannot be made fails the call with a FolderError.
FolderGetter creatingFolderGetter(std::function<QString()> base, QString name);

// A getter of a folder that is known to exist (tests, folders made elsewhere).
FolderGetter fixedFolderGetter(QString path);

// "chat_outbox" in the application support folder: files of messages not yet sent.
inline const Provider<FolderGetter> outboxDirectoryProvider{
    [](Ref&) { return creatingFolderGetter(applicationSupportFolder, QStringLiteral("chat_outbox")); },
    "outboxDirectoryProvider"};

// "chat_files" in the temporary folder (the desktop puts it in the cache folder): received files.
inline const Provider<FolderGetter> chatFilesDirectoryProvider{
    [](Ref&) { return creatingFolderGetter(temporaryFolder, QStringLiteral("chat_files")); },
    "chatFilesDirectoryProvider"};

} // namespace ravolin
