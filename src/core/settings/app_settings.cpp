/*
 * Translates between the stored preference values and the typed settings, replacing whatever is
 * absent or unknown with a default instead of failing. The two read functions build whole settings
 * structs from the store's in-memory values, so they neither wait nor write.
 */
#include "core/settings/app_settings.h"

#include "core/settings/key_value_store.h"

namespace ravolin {

QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        // Leaves the switch to share the final return, which also answers for a value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("system");
}

ThemeMode themeModeFromName(const QString& name) {
    if (name == QStringLiteral("light")) {
        return ThemeMode::light;
    }
    if (name == QStringLiteral("dark")) {
        return ThemeMode::dark;
    }
    return ThemeMode::system;
}

std::optional<QString> knownLanguage(const std::optional<QString>& code) {
    // An empty optional equals neither code, so it needs no check of its own; "de" likewise ends
    // as none.
    if (code == QStringLiteral("mn") || code == QStringLiteral("en")) {
        return code;
    }
    return std::nullopt;
}

bool readBoolOrTrue(const KeyValueStore& store, const QString& key) {
    return store.getBool(key).value_or(true);
}

AppSettings readAppSettings(const KeyValueStore& store) {
    return AppSettings{knownLanguage(store.getString(settings_keys::kLanguage)),
                       themeModeFromName(store.getString(settings_keys::kTheme).value_or(QString()))};
}

NotificationSettings readNotificationSettings(const KeyValueStore& store) {
    return NotificationSettings{readBoolOrTrue(store, settings_keys::kMessages),
                                readBoolOrTrue(store, settings_keys::kFriendRequests),
                                readBoolOrTrue(store, settings_keys::kMissedCalls)};
}

} // namespace ravolin
