/*
 * Converts the account and its counters between JSON and structs. Reading is strict about the id
 * and about wrong types but lenient about absent fields; writing emits every key, with null for
 * what is absent.
 */
#include "features/auth/data/user_account.h"

#include "core/json/json_object_reader.h"
#include "features/chat/records/chat_peer.h"

namespace ravolin {

using namespace Qt::StringLiterals;

AccountStats AccountStats::fromJson(const QJsonObject& json) {
    const JsonObjectReader in(json);
    return AccountStats{in.optionalInt("friends"_L1).value_or(0), in.optionalInt("posts"_L1).value_or(0),
                        in.optionalInt("saved"_L1).value_or(0)};
}

void AccountStats::toJson(JsonWriter& writer) const {
    writer.beginObject();
    writer.field("friends"_L1, friends);
    writer.field("posts"_L1, posts);
    writer.field("saved"_L1, saved);
    writer.endObject();
}

UserAccount UserAccount::fromJson(const QJsonObject& json) {
    const JsonObjectReader in(json);
    UserAccount account;
    account.id = in.requiredInt("id"_L1);
    account.email = in.optionalString("email"_L1);
    account.contactPhone = in.optionalString("contactPhone"_L1);
    account.displayName = in.optionalString("displayName"_L1);
    account.bio = in.optionalString("bio"_L1);
    account.avatar = MediaLink::fromJsonOrNull(in.value("avatar"_L1));
    // Read by hand so that absent and null both keep the default of true, while any other
    // non-bool, such as 1 or "true", fails.
    const QJsonValue showPresence = in.value("showPresence"_L1);
    if (!showPresence.isUndefined() && !showPresence.isNull()) {
        if (!showPresence.isBool()) {
            failJsonRead("showPresence"_L1, "not a bool");
        }
        account.showPresence = showPresence.toBool();
    }
    // Absent stats stay none, whereas an empty object gives three zeros; toJson keeps the two
    // apart by writing null or an object.
    if (const auto stats = in.optionalObject("stats"_L1)) {
        account.stats = AccountStats::fromJson(*stats);
    }
    if (const auto createdAt = in.optionalString("createdAt"_L1)) {
        account.createdAt = Timestamp::parse(QStringView(*createdAt));
    }
    return account;
}

void UserAccount::toJson(JsonWriter& writer) const {
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.field("email"_L1, email);
    writer.field("contactPhone"_L1, contactPhone);
    writer.field("displayName"_L1, displayName);
    writer.field("bio"_L1, bio);
    // The avatar and the stats write their own value, so the key goes out first and exactly one
    // value must follow it.
    writer.key("avatar"_L1);
    writeLinkOrNull(writer, avatar);
    writer.field("showPresence"_L1, showPresence);
    writer.key("stats"_L1);
    if (stats) {
        stats->toJson(writer);
    } else {
        writer.null();
    }
    writer.field("createdAt"_L1, createdAt);
    writer.endObject();
}

bool UserAccount::needsProfileName() const {
    // Blanks alone count as no name: "  " trims to an empty text and answers true.
    return !displayName || displayName->trimmed().isEmpty();
}

} // namespace ravolin
