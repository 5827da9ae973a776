/*
 * Builds the PATCH body from the set fields: an unset one leaves no key, while a set but empty
 * text is sent as "".
 */
#include "features/auth/data/profile_update.h"

namespace ravolin {

using namespace Qt::StringLiterals;

QJsonObject ProfileUpdate::toJson() const {
    QJsonObject body;
    if (displayName) {
        body.insert("displayName"_L1, displayName->trimmed());
    }
    if (bio) {
        body.insert("bio"_L1, bio->trimmed());
    }
    if (avatarMediaId) {
        body.insert("avatarMediaId"_L1, *avatarMediaId);
    }
    // Must follow the id above: insert() replaces the value under the same key, so null wins.
    if (removeAvatar) {
        body.insert("avatarMediaId"_L1, QJsonValue(QJsonValue::Null));
    }
    if (contactPhone) {
        body.insert("contactPhone"_L1, contactPhone->trimmed());
    }
    if (showPresence) {
        body.insert("showPresence"_L1, *showPresence);
    }
    return body;
}

} // namespace ravolin
