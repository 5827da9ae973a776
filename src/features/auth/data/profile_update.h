#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ravolin {

// A change of the own account: only the fields that are set are sent.
struct ProfileUpdate {
    std::optional<QString> displayName;
    std::optional<QString> bio;
    // The media id of a photo uploaded for the account.
    std::optional<QString> avatarMediaId;
    // May be empty: the number is removed.
    std::optional<QString> contactPhone;
    std::optional<bool> showPresence;
    // Sends "avatarMediaId" as null, in place of any id.
    bool removeAvatar = false;

    // The body of the account's PATCH: the set fields, texts trimmed.
    QJsonObject toJson() const;

    bool operator==(const ProfileUpdate&) const = default;
};

} // namespace ravolin
