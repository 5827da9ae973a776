#pragma once

#include "core/json/json_writer.h"
#include "features/chat/records/chat_enums.h"

#include <QByteArray>
#include <QJsonObject>
#include <functional>
#include <optional>

namespace ravolin {

// A picked file made ready to send, with its thumbnail and, for voice, its waveform.
// The chat store keeps it inside the outbox JSON of unsent messages.
struct PreparedAttachment {
    ChatMediaKind kind = ChatMediaKind::file;
    QString path;
    QString mime;
    qint64 size = 0;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMs;
    std::optional<QString> name;
    std::optional<QString> thumbPath;
    std::optional<qint64> thumbSize;
    std::optional<qint64> thumbWidth;
    std::optional<qint64> thumbHeight;
    // Amplitude bytes of a voice message (64 of them when complete).
    std::optional<QByteArray> waveform;

    template <typename Object>
    static PreparedAttachment fromStoredJson(const Object& json);
    // The stored object; writeStoredMembers writes its keys into an object already open.
    void toStoredJson(JsonWriter& writer) const;
    void writeStoredMembers(JsonWriter& writer) const;
    // The same record with mapping applied to path and, when present, to thumbPath.
    PreparedAttachment withPaths(const std::function<QString(const QString&)>& mapping) const;
    QString toString() const;

    bool operator==(const PreparedAttachment&) const = default;
};

bool isFileAttachment(const PreparedAttachment& file);
bool isAudioAttachment(const PreparedAttachment& file);
// A voice attachment whose waveform is missing or does not hold exactly 64 values.
bool lacksVoiceWaveform(const PreparedAttachment& file);

} // namespace ravolin
