/*
 * Turns profile tabs into names and back; profileTabNamed compares with nameOf, so both directions
 * share one spelling.
 */
#include "features/people/ui/profile_tab.h"

namespace ravolin {

QString nameOf(ProfileTab tab) {
    switch (tab) {
    case ProfileTab::posts:
        return QStringLiteral("posts");
    case ProfileTab::media:
        return QStringLiteral("media");
    case ProfileTab::about:
        return QStringLiteral("about");
    }
    return QStringLiteral("unknown");
}

QString toString(ProfileTab tab) {
    return QStringLiteral("ProfileTab.") + nameOf(tab);
}

std::optional<ProfileTab> profileTabNamed(const QString& text) {
    // A new tab must be added here too, or its name finds nothing. Case matters, so "Media" gives
    // none, as does "unknown".
    for (const ProfileTab tab : {ProfileTab::posts, ProfileTab::media, ProfileTab::about}) {
        if (text == nameOf(tab)) {
            return tab;
        }
    }
    return std::nullopt;
}

} // namespace ravolin
