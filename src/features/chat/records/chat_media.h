#pragma once

#include "core/json/json_writer.h"
#include "core/json/timestamp.h"
#include "features/chat/records/chat_enums.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace ravolin {

// An attachment of a sent message as the server gives it, with its signed link.
struct ChatMedia {
    QString id;
    ChatMediaKind kind = ChatMediaKind::file;
    QString url;
    std::optional<QString> thumbUrl;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMs;
    std::optional<QString> name;
    qint64 size = 0;
    QString mime;
    Timestamp expiresAt;
    // Exactly 64 amplitude bytes when present.
    std::optional<QByteArray> waveform;

    template <typename Object>
    static ChatMedia fromJson(const Object& json);
    template <typename Array>
    static QList<ChatMedia> listFromJson(const Array& json);
    void toJson(JsonWriter& writer) const;
    QString toString() const;

    bool operator==(const ChatMedia&) const = default;
};

void writeChatMediaList(JsonWriter& writer, const QList<ChatMedia>& media);

} // namespace ravolin
