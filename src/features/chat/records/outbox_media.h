#pragma once

#include "features/chat/records/prepared_attachment.h"

#include <QJsonArray>
#include <QList>

namespace ravolin {

// One attachment of a pending or failed message: the local file and how far its
// upload has come.
struct OutboxMedia {
    PreparedAttachment file;
    // Media id of the uploaded file, once uploaded.
    std::optional<QString> mediaId;
    // Media id of the uploaded thumbnail, once uploaded.
    std::optional<QString> thumbId;
    // Upload failures so far.
    qint64 failures = 0;

    // The file has its media id and, when it has a thumbnail, the thumbnail its id.
    bool isUploaded() const { return mediaId && (!file.thumbPath || thumbId); }

    template <typename Object>
    static OutboxMedia fromJson(const Object& json);
    template <typename Array>
    static QList<OutboxMedia> listFromJson(const Array& json);
    void toJson(JsonWriter& writer) const;
    QString toString() const;

    bool operator==(const OutboxMedia&) const = default;
};

void writeOutboxMediaList(JsonWriter& writer, const QList<OutboxMedia>& media);

} // namespace ravolin
