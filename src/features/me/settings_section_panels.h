#pragma once

#include "core/settings/app_settings.h"
#include "core/settings/push_permission_access.h"
#include "features/auth/data/user_account.h"
#include "features/me/settings_section.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

class CachedImageLoader;
class DeleteAccountCard;
class Divider;
class ListSectionRow;
class ProfileSummaryCard;
class SegmentedChoice;
class SettingsGroup;
class SettingsPanel;
class SettingsSwitch;
class ThemeChooser;

// What the sections show; the screen reads it from its providers at every build.
struct SettingsView {
    std::optional<UserAccount> account;
    // The signed-in identity can sign in with a password.
    bool passwordSignIn = false;
    // The screen's submit guard, and the key of the row or card whose action runs.
    bool busy = false;
    int cooldown = 0;
    std::optional<QString> busyKey;
    NotificationSettings notifications;
    // None until the push permission has been read once.
    std::optional<PushAuthorization> pushStatus;
    AppSettings appSettings;

    bool canSubmit() const { return !busy && cooldown < 1; }
    bool busyWith(const QString& key) const { return busy && busyKey == key; }
};

// What the sections' controls ask of the screen.
struct SettingsActions {
    std::function<void()> editProfile;
    std::function<void(const QString& email)> sendPasswordLink;
    std::function<void()> deleteAccount;
    std::function<void(bool show)> setShowPresence;
    std::function<void()> openBlocked;
    std::function<void(bool on)> setMessages;
    std::function<void(bool on)> setFriendRequests;
    std::function<void(bool on)> setMissedCalls;
    // The push row with the status it shows.
    std::function<void(PushAuthorization shown)> onPushRowTapped;
    std::function<void(ThemeMode mode)> setThemeMode;
    // None follows the system.
    std::function<void(std::optional<QString> code)> setLanguage;
};

// The panel of one section (keyed "settingsPanel-" + its name) with the section's
// groups; present() shows a view in the active language.
class SettingsSectionPanel : public QWidget {
    Q_OBJECT
public:
    SettingsSectionPanel(SettingsSection section, QWidget* parent);

    SettingsSection section() const { return m_section; }
    SettingsPanel* panel() const { return m_panel; }
    void present(const SettingsView& view);

protected:
    virtual void presentContent(const SettingsView& view) = 0;

    SettingsPanel* m_panel;

private:
    SettingsSection m_section;
};

// The panel of section, its controls reporting to actions (the screen's own callbacks).
SettingsSectionPanel* makeSettingsSectionPanel(SettingsSection section, const SettingsActions& actions,
                                               std::shared_ptr<CachedImageLoader> mediaCache);

// The account's name, e-mail, password link and deletion.
class AccountSettingsPanel final : public SettingsSectionPanel {
    Q_OBJECT
public:
    AccountSettingsPanel(const SettingsActions& actions, std::shared_ptr<CachedImageLoader> mediaCache);

    ListSectionRow* passwordRow() const { return m_password; }
    DeleteAccountCard* deleteCard() const { return m_delete; }

protected:
    void presentContent(const SettingsView& view) override;

private:
    SettingsActions m_actions;
    std::optional<QString> m_email;
    ProfileSummaryCard* m_summary;
    Divider* m_summaryDivider;
    SettingsGroup* m_personal;
    ListSectionRow* m_displayName;
    ListSectionRow* m_emailRow;
    ListSectionRow* m_password;
    DeleteAccountCard* m_delete;
};

// The online status and the blocked people.
class PrivacySettingsPanel final : public SettingsSectionPanel {
    Q_OBJECT
public:
    explicit PrivacySettingsPanel(const SettingsActions& actions);

    ListSectionRow* presenceRow() const { return m_presence; }
    SettingsSwitch* presenceSwitch() const { return m_presenceSwitch; }

protected:
    void presentContent(const SettingsView& view) override;

private:
    SettingsActions m_actions;
    bool m_showPresence = true;
    SettingsGroup* m_visibility;
    ListSectionRow* m_presence;
    SettingsSwitch* m_presenceSwitch;
    SettingsGroup* m_safety;
    ListSectionRow* m_blocked;
};

// The push permission of this device, and the three switches of what the notifications
// list holds.
class NotificationSettingsPanel final : public SettingsSectionPanel {
    Q_OBJECT
public:
    explicit NotificationSettingsPanel(const SettingsActions& actions);

    ListSectionRow* pushRow() const { return m_push; }

protected:
    void presentContent(const SettingsView& view) override;

private:
    struct SwitchRow {
        ListSectionRow* row;
        SettingsSwitch* control;
        bool NotificationSettings::*value;
        std::function<void(bool on)> set;
    };

    std::function<void(PushAuthorization shown)> m_onPushRowTapped;
    SettingsGroup* m_phone;
    ListSectionRow* m_push;
    SettingsGroup* m_list;
    QList<SwitchRow> m_rows;
};

// The theme and the language.
class AppearanceSettingsPanel final : public SettingsSectionPanel {
    Q_OBJECT
public:
    explicit AppearanceSettingsPanel(const SettingsActions& actions);

    ThemeChooser* themeChooser() const { return m_theme; }
    SegmentedChoice* languageChoice() const { return m_language; }

protected:
    void presentContent(const SettingsView& view) override;

private:
    SettingsGroup* m_themeGroup;
    ThemeChooser* m_theme;
    SettingsGroup* m_languageGroup;
    SegmentedChoice* m_language;
};

} // namespace ravolin
