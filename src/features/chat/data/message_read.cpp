/*
 * Reads the entries of the read list and of the deletion list from JSON and prints them as text.
 */
#include "features/chat/data/message_read.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

MessageRead MessageRead::fromJson(const QJsonObject& json) {
    const JsonObjectReader in(json);
    // Only the user id is required; an entry without a read time is kept, with readAt empty.
    return MessageRead{in.requiredInt("userId"_L1), in.optionalTime("readAt"_L1)};
}

QString MessageRead::toString() const {
    return RecordText("MessageRead"_L1).field("userId"_L1, userId).field("readAt"_L1, readAt).text();
}

DeletedMessageRef DeletedMessageRef::fromJson(const QJsonObject& json) {
    const JsonObjectReader in(json);
    // The deletion time stays the server's text and is not parsed, so its exact form is kept.
    return DeletedMessageRef{in.requiredString("id"_L1), in.requiredString("deletedAt"_L1)};
}

QString DeletedMessageRef::toString() const {
    return RecordText("DeletedMessageRef"_L1).field("id"_L1, id).field("deletedAt"_L1, deletedAt).text();
}

} // namespace ravolin
