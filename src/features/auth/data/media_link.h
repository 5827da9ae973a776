#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace ravolin {

// A stored image reference with a signed link and the moment the link stops working.
struct MediaLink {
    QString id;
    QString url;
    QDateTime expiresAt;

    // "id", "url" and "expiresAt" are required; a missing or mistyped one fails the read.
    static MediaLink fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const MediaLink& other) const = default;
};

} // namespace ravolin
