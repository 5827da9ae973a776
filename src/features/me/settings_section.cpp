/*
 * Ties every settings section to a fixed name, a title and subtitle in English or Mongolian, an
 * icon and a route. Parsing walks the shared list and compares a text with each section's name, so
 * names written into routes are read back through the same function that made them. In the
 * switches appearance leaves by break and gets its value from the return after them, which gives
 * every path a result. The one static list is the sole state.
 */
#include "features/me/settings_section.h"

#include "core/l10n/app_localizations.h"

namespace ravolin {

using namespace Qt::StringLiterals;

// Built on the first call and handed out by reference afterwards. A section left out of this list
// would not be found by parseSettingsSection().
const QList<SettingsSection>& settingsSections() {
    static const QList<SettingsSection> sections{SettingsSection::account, SettingsSection::privacy,
                                                 SettingsSection::notifications, SettingsSection::appearance};
    return sections;
}

QString settingsSectionName(SettingsSection section) {
    // With no default label, a compiler can warn when a new enumerator has no case.
    switch (section) {
    case SettingsSection::account:
        return u"account"_s;
    case SettingsSection::privacy:
        return u"privacy"_s;
    case SettingsSection::notifications:
        return u"notifications"_s;
    case SettingsSection::appearance:
        break;
    }
    return u"appearance"_s;
}

std::optional<SettingsSection> parseSettingsSection(const std::optional<QString>& text) {
    for (const SettingsSection section : settingsSections()) {
        // An empty optional equals no string, so absent text runs through the loop and gives
        // nullopt. The match is case-sensitive: "privacy" is found on the second pass, "Privacy"
        // on none.
        if (text == settingsSectionName(section)) {
            return section;
        }
    }
    return std::nullopt;
}

QString settingsSectionTitle(const AppLocalizations& texts, SettingsSection section) {
    const bool mn = isMongolian(texts);
    switch (section) {
    case SettingsSection::account:
        return mn ? u"Бүртгэл"_s : u"Account"_s;
    case SettingsSection::privacy:
        return mn ? u"Нууцлал ба аюулгүй байдал"_s : u"Privacy and safety"_s;
    case SettingsSection::notifications:
        return mn ? u"Мэдэгдэл"_s : u"Notifications"_s;
    case SettingsSection::appearance:
        break;
    }
    return mn ? u"Харагдац"_s : u"Appearance"_s;
}

QString settingsSectionSubtitle(const AppLocalizations& texts, SettingsSection section) {
    const bool mn = isMongolian(texts);
    switch (section) {
    case SettingsSection::account:
        return mn ? u"Профайл, нэвтрэлт, устгал"_s : u"Profile, sign-in and deletion"_s;
    case SettingsSection::privacy:
        return mn ? u"Хэн танд хүрэх, юу харах боломжтой"_s : u"Who can reach you and what they see"_s;
    case SettingsSection::notifications:
        return mn ? u"Юу мэдэгдэх вэ"_s : u"What Ravolin lets you know"_s;
    case SettingsSection::appearance:
        break;
    }
    return mn ? u"Өнгө, хэл"_s : u"Theme and language"_s;
}

AppIcon settingsSectionIcon(SettingsSection section) {
    switch (section) {
    case SettingsSection::account:
        return AppIcon::person;
    case SettingsSection::privacy:
        return AppIcon::shield;
    case SettingsSection::notifications:
        return AppIcon::bell;
    case SettingsSection::appearance:
        break;
    }
    return AppIcon::palette;
}

QString settingsSectionLocation(SettingsSection section) {
    // The names are plain lowercase letters and need no URL escaping.
    return u"/home/me/settings?section="_s + settingsSectionName(section);
}

} // namespace ravolin
