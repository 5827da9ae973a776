#pragma once

#include "core/json/timestamp.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ravolin {

// Who read a message, and when.
struct MessageRead {
    qint64 userId = 0;
    std::optional<Timestamp> readAt;

    static MessageRead fromJson(const QJsonObject& json);
    QString toString() const;
    bool operator==(const MessageRead&) const = default;
};

// A message deleted on the server, with the server's time text of the deletion.
struct DeletedMessageRef {
    QString id;
    QString deletedAt;

    static DeletedMessageRef fromJson(const QJsonObject& json);
    QString toString() const;
    bool operator==(const DeletedMessageRef&) const = default;
};

} // namespace ravolin
