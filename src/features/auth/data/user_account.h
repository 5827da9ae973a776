#pragma once

#include "core/json/json_writer.h"
#include "core/json/timestamp.h"
#include "features/chat/records/media_link.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ravolin {

// The counters shown on the own profile.
struct AccountStats {
    qint64 friends = 0;
    qint64 posts = 0;
    qint64 saved = 0;

    // Each counter is a number (taken as an integer), 0 when absent or null.
    static AccountStats fromJson(const QJsonObject& json);
    void toJson(JsonWriter& writer) const;

    bool operator==(const AccountStats& other) const = default;
};

// The signed-in user's own account as the backend gives it.
struct UserAccount {
    qint64 id = 0;
    std::optional<QString> email;
    std::optional<QString> contactPhone;
    std::optional<QString> displayName;
    std::optional<QString> bio;
    std::optional<MediaLink> avatar;
    bool showPresence = true;
    std::optional<AccountStats> stats;
    std::optional<Timestamp> createdAt;

    // Fails with FormatError when "id" is missing or not a number, or when a field has
    // the wrong JSON type. A "createdAt" text that is no date reads as none.
    static UserAccount fromJson(const QJsonObject& json);
    // All nine keys in their order, absent values as null; reading it back gives the
    // same account.
    void toJson(JsonWriter& writer) const;

    // True when the account has no display name worth showing.
    bool needsProfileName() const;

    bool operator==(const UserAccount& other) const = default;
};

} // namespace ravolin
