/*
 * Connects the settings notifiers to the key-value store and makes the getters that answer folder
 * paths. Each notifier builds its state from the store; a setter then awaits the store's write and
 * publishes a new state afterwards, so a failed write leaves the published state alone.
 */
#include "core/settings/settings_providers.h"

#include "core/async/worker_pool.h"

#include <QDir>

namespace ravolin {

namespace {

// The folder name inside the folder that base answers, made with its parents when missing.
QCoro::Task<QString> madeFolder(std::function<QString()> base, QString name) {
    // base() runs on the calling thread; only the folder's creation goes to the worker. mkpath()
    // also succeeds when the folder already exists, so repeated calls do no harm.
    const QString path = QDir(base()).filePath(name);
    co_await runOnWorker([path, name] {
        if (!QDir().mkpath(path)) {
            throw FolderError(QStringLiteral("folder not created: ") + name);
        }
    });
    co_return path;
}

} // namespace

std::shared_ptr<KeyValueStore> settingsPreferencesOf(Ref& ref) {
    return ref.read(sharedPreferencesProvider);
}

AppSettings AppSettingsNotifier::build() {
    return readAppSettings(*settingsPreferencesOf(ref()));
}

QCoro::Task<> AppSettingsNotifier::setLanguage(std::optional<QString> code) {
    // Filtered before the write, so the store and the state get the same answer: "de" becomes
    // none, which removes the key.
    const std::optional<QString> language = knownLanguage(code);
    auto store = settingsPreferencesOf(ref());
    if (language) {
        co_await lifetime().guard(store->setString(settings_keys::kLanguage, *language));
    } else {
        co_await lifetime().guard(store->remove(settings_keys::kLanguage));
    }
    // The theme is read after the wait, so a theme change published during the write is kept.
    setState(AppSettings{language, state().themeMode});
}

QCoro::Task<> AppSettingsNotifier::setThemeMode(ThemeMode mode) {
    auto store = settingsPreferencesOf(ref());
    co_await lifetime().guard(store->setString(settings_keys::kTheme, themeModeName(mode)));
    setState(AppSettings{state().language, mode});
}

NotificationSettings NotificationSettingsNotifier::build() {
    return readNotificationSettings(*settingsPreferencesOf(ref()));
}

QCoro::Task<> NotificationSettingsNotifier::setMessages(bool on) {
    return setSwitch(settings_keys::kMessages, on, &NotificationSettings::messages);
}

QCoro::Task<> NotificationSettingsNotifier::setFriendRequests(bool on) {
    return setSwitch(settings_keys::kFriendRequests, on, &NotificationSettings::friendRequests);
}

QCoro::Task<> NotificationSettingsNotifier::setMissedCalls(bool on) {
    return setSwitch(settings_keys::kMissedCalls, on, &NotificationSettings::missedCalls);
}

QCoro::Task<> NotificationSettingsNotifier::setSwitch(const QString& key, bool on, bool NotificationSettings::*field) {
    auto store = settingsPreferencesOf(ref());
    co_await lifetime().guard(store->setBool(key, on));
    // Copied after the wait, not before: if messages and missed calls are turned off together, the
    // later one to resume starts from the other's false and changes its own field only.
    NotificationSettings next = state();
    next.*field = on;
    setState(next);
}

FolderGetter creatingFolderGetter(std::function<QString()> base, QString name) {
    // madeFolder takes both by value, so its coroutine owns copies and can outlive this getter.
    return [base = std::move(base), name = std::move(name)] { return madeFolder(base, name); };
}

FolderGetter fixedFolderGetter(QString path) {
    return [path]() -> QCoro::Task<QString> { co_return path; };
}

} // namespace ravolin
