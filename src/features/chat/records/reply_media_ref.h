#pragma once

#include "core/json/json_writer.h"
#include "features/chat/records/chat_enums.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace ravolin {

// Kind and file name of one attachment, as a reply preview or a last-message preview
// keeps it.
struct ReplyMediaRef {
    ChatMediaKind kind = ChatMediaKind::file;
    std::optional<QString> name;

    template <typename Object>
    static ReplyMediaRef fromJson(const Object& json);
    // A list of them; every element must be an object.
    template <typename Array>
    static QList<ReplyMediaRef> listFromJson(const Array& json);
    void toJson(JsonWriter& writer) const;
    QString toString() const;

    bool operator==(const ReplyMediaRef&) const = default;
};

void writeMediaRefs(JsonWriter& writer, const QList<ReplyMediaRef>& refs);

} // namespace ravolin
