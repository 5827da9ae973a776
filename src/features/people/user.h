#pragma once

#include "core/json/timestamp.h"
#include "features/chat/records/media_link.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ravolin {

// How another user stands to the signed-in user.
enum class Friendship { none, outgoing, incoming, friends };

// "Friendship." + the value's name.
QString toString(Friendship friendship);

struct UserStats {
    qint64 friends = 0;
    qint64 posts = 0;
    std::optional<qint64> saved;

    // "friends", "posts" and "saved": numbers or null, truncated; the first two default to 0.
    static UserStats fromJson(const QJsonObject& json);
    bool operator==(const UserStats&) const = default;
};

// Another user as the backend gives it; never stored.
struct User {
    qint64 id = 0;
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> bio;
    std::optional<MediaLink> avatar;
    // None: not known.
    std::optional<Friendship> friendship;
    std::optional<Timestamp> createdAt;
    bool online = false;
    std::optional<UserStats> stats;

    // Fails with FormatError naming the key of a value of the wrong type. An unknown
    // friendship word gives none; stats that are not an object give none.
    static User fromJson(const QJsonObject& json);
    User withFriendship(Friendship value) const;
    bool operator==(const User&) const = default;
};

// Someone the server suggests as a friend, with the number of friends we share.
struct FriendSuggestion {
    qint64 id = 0;
    std::optional<QString> displayName;
    std::optional<MediaLink> avatar;
    qint64 mutualFriends = 0;

    // "id" and "mutualFriends" are required numbers, truncated; fails with FormatError
    // naming the key of a value of the wrong type.
    static FriendSuggestion fromJson(const QJsonObject& json);
    bool operator==(const FriendSuggestion&) const = default;
};

} // namespace ravolin
