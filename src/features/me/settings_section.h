#pragma once

#include "core/ui/app_icon.h"

#include <QList>
#include <QString>
#include <optional>

namespace ravolin {

class AppLocalizations;

// The sections of the settings screen, in the order every list of them shows.
enum class SettingsSection { account, privacy, notifications, appearance };

const QList<SettingsSection>& settingsSections();

// "account", "privacy", "notifications", "appearance": the section's name in routes
// and keys.
QString settingsSectionName(SettingsSection section);

// The section whose name is exactly text; none for an absent or unknown text.
std::optional<SettingsSection> parseSettingsSection(const std::optional<QString>& text);

QString settingsSectionTitle(const AppLocalizations& texts, SettingsSection section);
QString settingsSectionSubtitle(const AppLocalizations& texts, SettingsSection section);
AppIcon settingsSectionIcon(SettingsSection section);

// "/home/me/settings?section=" + the section's name.
QString settingsSectionLocation(SettingsSection section);

} // namespace ravolin
