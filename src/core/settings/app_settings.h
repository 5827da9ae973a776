#pragma once

#include <QString>
#include <optional>

namespace ravolin {

class KeyValueStore;

enum class ThemeMode { system, light, dark };

// "system", "light" or "dark": the name stored under the theme key.
QString themeModeName(ThemeMode mode);
// The mode with that name; any other text is the system mode.
ThemeMode themeModeFromName(const QString& name);

struct AppSettings {
    // "mn" or "en"; none follows the system's language.
    std::optional<QString> language;
    ThemeMode themeMode = ThemeMode::system;

    bool operator==(const AppSettings&) const = default;
};

struct NotificationSettings {
    bool messages = true;
    bool friendRequests = true;
    bool missedCalls = true;

    bool operator==(const NotificationSettings&) const = default;
};

namespace settings_keys {
inline const QString kLanguage = QStringLiteral("settings.language");
inline const QString kTheme = QStringLiteral("settings.theme");
inline const QString kMessages = QStringLiteral("settings.notifications.messages");
inline const QString kFriendRequests = QStringLiteral("settings.notifications.friendRequests");
inline const QString kMissedCalls = QStringLiteral("settings.notifications.missedCalls");
} // namespace settings_keys

// A language code the app knows ("mn" or "en"), or none for anything else.
std::optional<QString> knownLanguage(const std::optional<QString>& code);

// The stored bool, or true when the key is absent or holds another type.
bool readBoolOrTrue(const KeyValueStore& store, const QString& key);

AppSettings readAppSettings(const KeyValueStore& store);
NotificationSettings readNotificationSettings(const KeyValueStore& store);

} // namespace ravolin
