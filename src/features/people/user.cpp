/*
 * Builds user records from decoded JSON objects, one object per call and with no state kept
 * between calls. User::fromJson hands the nested statistics to UserStats::fromJson; a missing
 * friendship stays empty, which is distinct from Friendship::none.
 */
#include "features/people/user.h"

#include "core/json/json_object_reader.h"

namespace ravolin {

using namespace Qt::StringLiterals;

QString toString(Friendship friendship) {
    switch (friendship) {
    case Friendship::none:
        return u"Friendship.none"_s;
    case Friendship::outgoing:
        return u"Friendship.outgoing"_s;
    case Friendship::incoming:
        return u"Friendship.incoming"_s;
    case Friendship::friends:
        return u"Friendship.friends"_s;
    }
    // Reached only by a value that is none of the four enumerators; the result is then a null
    // string.
    return {};
}

UserStats UserStats::fromJson(const QJsonObject& json) {
    const JsonObjectReader reader(json);
    // Filled by position, so the order must follow the struct's fields. Only saved keeps absent
    // apart from 0: {"posts": 3} gives friends 0, posts 3 and saved empty.
    return UserStats{reader.optionalInt("friends"_L1).value_or(0), reader.optionalInt("posts"_L1).value_or(0), reader.optionalInt("saved"_L1)};
}

User User::fromJson(const QJsonObject& json) {
    const JsonObjectReader reader(json);
    User user;
    user.id = reader.requiredInt("id"_L1);
    user.email = reader.optionalString("email"_L1);
    user.displayName = reader.optionalString("displayName"_L1);
    user.bio = reader.optionalString("bio"_L1);
    user.avatar = MediaLink::fromJsonOrNull(json.value("avatar"_L1));
    static const QHash<QString, Friendship> friendships{{u"none"_s, Friendship::none},
                                                        {u"outgoing"_s, Friendship::outgoing},
                                                        {u"incoming"_s, Friendship::incoming},
                                                        {u"friends"_s, Friendship::friends}};
    const QJsonValue friendship = json.value("friendship"_L1);
    // The match is case-sensitive: "friends" is found, "Friends" leaves the field empty.
    if (friendship.isString() && friendships.contains(friendship.toString())) {
        user.friendship = friendships.value(friendship.toString());
    }
    user.createdAt = reader.optionalTime("createdAt"_L1);
    user.online = reader.flag("online"_L1);
    if (const QJsonValue stats = json.value("stats"_L1); stats.isObject()) {
        user.stats = UserStats::fromJson(stats.toObject());
    }
    return user;
}

FriendSuggestion FriendSuggestion::fromJson(const QJsonObject& json) {
    const JsonObjectReader reader(json);
    // Also by position: id and mutualFriends are both qint64, so swapping them would still
    // compile.
    return FriendSuggestion{reader.requiredInt("id"_L1), reader.optionalString("displayName"_L1),
                            MediaLink::fromJsonOrNull(json.value("avatar"_L1)), reader.requiredInt("mutualFriends"_L1)};
}

User User::withFriendship(Friendship value) const {
    // Changes a copy, so the record it is called on keeps its own friendship.
    User copy = *this;
    copy.friendship = value;
    return copy;
}

} // namespace ravolin
