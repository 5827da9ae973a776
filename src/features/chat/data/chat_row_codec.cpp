#include "features/chat/data/chat_row_codec.h"

#include "core/db/sql_query.h"
#include "core/json/format_error.h"
#include "core/json/json_object_reader.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonParseError>

namespace ravolin {

using namespace Qt::StringLiterals;

QJsonValue parseJsonColumn(const QByteArray& utf8) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError) {
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    // Qt's document holds only objects and lists; a stored null (or any other bare
    // value) takes the general path.
    return parseJsonUtf8(utf8);
}

namespace {

QJsonArray arrayColumn(const std::optional<QByteArray>& column, QLatin1StringView what) {
    if (!column) {
        return {};
    }
    const QJsonValue value = parseJsonColumn(*column);
    if (!value.isArray()) {
        throw FormatError(u"not a list: "_s + what);
    }
    return value.toArray();
}

template <typename Record>
QString jsonListText(const QList<Record>& records) {
    JsonWriter writer;
    writer.beginArray();
    for (const Record& record : records) {
        record.toJson(writer);
    }
    writer.endArray();
    return writer.takeText();
}

QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

QString ChatRowCodec::toStoredPath(const QString& path) const {
    if (!m_outboxFolder) {
        return path;
    }
    QString folder = absoluteClean(*m_outboxFolder);
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    const QString file = absoluteClean(path);
    if (file.size() > folder.size() && file.startsWith(folder)) {
        return file.mid(folder.size());
    }
    return path;
}

QString ChatRowCodec::fromStoredPath(const QString& stored) const {
    if (!m_outboxFolder || !QDir::isRelativePath(stored)) {
        return stored;
    }
    return QDir(*m_outboxFolder).filePath(stored);
}

SqlValue ChatRowCodec::outboxMediaColumn(const QList<OutboxMedia>& media) const {
    if (media.isEmpty()) {
        return {};
    }
    QList<OutboxMedia> stored;
    stored.reserve(media.size());
    for (const OutboxMedia& item : media) {
        OutboxMedia copy = item;
        copy.file = item.file.withPaths([this](const QString& path) { return toStoredPath(path); });
        stored << copy;
    }
    return jsonListText(stored);
}

QList<OutboxMedia> ChatRowCodec::outboxMediaFromColumn(const std::optional<QByteArray>& column) const {
    QList<OutboxMedia> media = OutboxMedia::listFromJson(arrayColumn(column, "media"_L1));
    for (OutboxMedia& item : media) {
        item.file = item.file.withPaths([this](const QString& stored) { return fromStoredPath(stored); });
    }
    return media;
}

SqlValue ChatRowCodec::sentMediaColumn(const QList<ChatMedia>& media) {
    return media.isEmpty() ? SqlValue() : SqlValue(jsonListText(media));
}

QList<ChatMedia> ChatRowCodec::sentMediaFromColumn(const std::optional<QByteArray>& column) {
    return ChatMedia::listFromJson(arrayColumn(column, "media"_L1));
}

SqlValue ChatRowCodec::replyColumn(const std::optional<ReplyPreview>& reply) {
    return reply ? SqlValue(jsonText(*reply)) : SqlValue();
}

SqlValue ChatRowCodec::mentionsColumn(const QList<qint64>& mentions) {
    if (mentions.isEmpty()) {
        return {};
    }
    JsonWriter writer;
    writer.beginArray();
    for (qint64 id : mentions) {
        writer.value(id);
    }
    writer.endArray();
    return writer.takeText();
}

SqlValue ChatRowCodec::systemColumn(const std::optional<SystemEvent>& system) {
    return system ? SqlValue(jsonText(*system)) : SqlValue();
}

ChatMessage ChatRowCodec::messageFromRow(const SqlRow& row) const {
    ChatMessage message;
    // The status decides how the media column reads, so it is read first.
    message.status = messageStatusFromWire(row.text("status"));
    message.id = row.optionalText("id");
    message.roomId = row.integer("room_id");
    message.seq = row.optionalInteger("seq");
    message.senderId = row.integer("sender_id");
    message.clientId = row.text("client_id");
    message.kind = messageKindFromWire(QJsonValue(row.text("kind")));
    if (const auto system = row.optionalUtf8("system")) {
        message.system = SystemEvent::fromJsonOrNull(parseJsonColumn(*system));
    }
    message.text = row.optionalText("text");
    if (message.status == MessageStatus::sent) {
        message.media = sentMediaFromColumn(row.optionalUtf8("media"));
    } else {
        message.outboxMedia = outboxMediaFromColumn(row.optionalUtf8("media"));
    }
    if (const auto reply = row.optionalUtf8("reply_to")) {
        message.replyTo = ReplyPreview::fromJsonOrNull(parseJsonColumn(*reply));
    }
    const QJsonArray mentions = arrayColumn(row.optionalUtf8("mentions"), "mentions"_L1);
    message.mentions.reserve(mentions.size());
    for (const QJsonValue& mention : mentions) {
        message.mentions << jsonToInt(mention, "mentions"_L1);
    }
    message.deleted = row.integer("deleted") == 1;
    message.createdAt = parseTime(row.text("created_at"), "created_at"_L1);
    return message;
}

} // namespace ravolin
