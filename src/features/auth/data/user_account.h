#pragma once

#include "core/util/error.h"
#include "features/auth/data/media_link.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace ravolin {

// A record of the account that does not read: a missing or mistyped key.
class AccountFormatError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("AccountFormatError"); }
};

// The counters shown on the own profile.
struct AccountStats {
    qint64 friends = 0;
    qint64 posts = 0;
    qint64 saved = 0;

    // Each counter is a number (taken as an integer), 0 when absent or null.
    static AccountStats fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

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
    std::optional<QDateTime> createdAt;

    // Fails with AccountFormatError when "id" is missing or not a number, or when a
    // field has the wrong JSON type. A "createdAt" text that is no date reads as none.
    static UserAccount fromJson(const QJsonObject& json);
    // All nine keys, absent values as null; reading it back gives the same account.
    QJsonObject toJson() const;

    // True when the account has no display name worth showing.
    bool needsProfileName() const;

    bool operator==(const UserAccount& other) const = default;
};

} // namespace ravolin
