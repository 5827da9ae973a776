/*
 * Translates between message records and the columns of their rows. Each column writer has a
 * matching read, either a function of its own or a step in messageFromRow, and empty lists and
 * absent values are written as NULL. The media column has two shapes, outbox files or sent
 * attachments, and the message status tells which one a row holds. Only outbox files pass through
 * toStoredPath and fromStoredPath, which undo each other for files inside the outbox folder.
 */
#include "features/chat/data/chat_row_codec.h"

#include "core/db/sql_query.h"
#include "core/json/json_object_reader.h"

#include <QDir>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Works for records with a toJson that takes a JsonWriter. An empty list would give "[]", so
// callers that want NULL test for it first.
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

// Makes differently spelled paths comparable as text: a relative path is resolved against the
// current directory, and "/data/outbox/./a/../b.jpg" becomes "/data/outbox/b.jpg". The cleaning
// works on the text alone and does not ask the file system.
QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

QString ChatRowCodec::toStoredPath(const QString& path) const {
    if (!m_outboxFolder) {
        return path;
    }
    QString folder = absoluteClean(*m_outboxFolder);
    // Without the closing slash, "/data/outbox2/x" would pass as a file inside "/data/outbox". The
    // test is needed because a cleaned root path already ends in one.
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    const QString file = absoluteClean(path);
    // With the folder "/data/outbox/", the file "/data/outbox/7/a.jpg" is stored as "7/a.jpg". A
    // file outside falls through and is returned as it was given, not in its cleaned form.
    if (file.size() > folder.size() && file.startsWith(folder)) {
        return file.mid(folder.size());
    }
    return path;
}

QString ChatRowCodec::fromStoredPath(const QString& stored) const {
    // toStoredPath leaves files outside the folder unchanged, so an absolute text is already
    // complete.
    if (!m_outboxFolder || !QDir::isRelativePath(stored)) {
        return stored;
    }
    QString folder = absoluteClean(*m_outboxFolder);
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    // Cleaning has to come before the prefix test, because "/data/outbox/../x" still starts with
    // the folder as text and only its cleaned form "/data/x" does not. A stored "." gives the
    // folder without its slash and fails the test too.
    const QString joined = QDir::cleanPath(folder + stored);
    // A stored text is only as good as the file it was read from: one that climbs out of
    // the outbox names no file of it.
    return joined.size() > folder.size() && joined.startsWith(folder) ? joined : QString();
}

SqlValue ChatRowCodec::outboxMediaColumn(const QList<OutboxMedia>& media) const {
    if (media.isEmpty()) {
        return {};
    }
    QList<OutboxMedia> stored;
    stored.reserve(media.size());
    for (const OutboxMedia& item : media) {
        // The paths are changed in a copy, so the caller's records keep the ones they can open
        // files with.
        OutboxMedia copy = item;
        copy.file = item.file.withPaths([this](const QString& path) { return toStoredPath(path); });
        stored << copy;
    }
    return jsonListText(stored);
}

QList<OutboxMedia> ChatRowCodec::outboxMediaFromColumn(std::optional<QByteArrayView> column) const {
    JsonTape tape;
    return readStoredList<OutboxMedia>(tape, column, "media"_L1, [this](const JsonTapeValue& element) {
        OutboxMedia item = OutboxMedia::fromJson(jsonToObject(element, "media"_L1));
        item.file = item.file.withPaths([this](const QString& stored) { return fromStoredPath(stored); });
        return item;
    });
}

SqlValue ChatRowCodec::sentMediaColumn(const QList<ChatMedia>& media) {
    return media.isEmpty() ? SqlValue() : SqlValue(jsonListText(media));
}

// Reads the column as messageFromRow does for a sent message, but with a tape of its own, for
// callers that have only the column.
QList<ChatMedia> ChatRowCodec::sentMediaFromColumn(std::optional<QByteArrayView> column) {
    JsonTape tape;
    return readStoredList<ChatMedia>(tape, column, "media"_L1, [](const JsonTapeValue& element) {
        return ChatMedia::fromJson(jsonToObject(element, "media"_L1));
    });
}

SqlValue ChatRowCodec::replyColumn(const std::optional<ReplyPreview>& reply) {
    return reply ? SqlValue(jsonText(*reply)) : SqlValue();
}

// Plain numbers have no toJson, so the array is written here instead of by jsonListText; the ids 4
// and 9 give [4,9].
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
    message.status = messageStatusFromWire(row.optionalUtf8View("status").value_or(QByteArrayView()));
    // id and seq may be NULL and then stay empty in the record.
    message.id = row.optionalText("id");
    message.roomId = row.integer("room_id");
    message.seq = row.optionalInteger("seq");
    message.senderId = row.integer("sender_id");
    message.clientId = row.text("client_id");
    message.kind = messageKindFromWire(ColumnText{row.optionalUtf8View("kind")});
    // One tape reads the JSON columns one after another, its memory kept for the next row.
    thread_local JsonTape tape;
    if (const auto system = row.optionalUtf8View("system")) {
        tape.load(*system);
        message.system = SystemEvent::fromJsonOrNull(tape.root());
    }
    message.text = row.optionalText("text");
    // Every status other than sent reads the column as outbox files, whose stored paths are joined
    // to the outbox folder again. Just one of media and outboxMedia is filled for a row.
    if (message.status == MessageStatus::sent) {
        message.media = readStoredList<ChatMedia>(tape, row.optionalUtf8View("media"), "media"_L1, [](const JsonTapeValue& item) {
            return ChatMedia::fromJson(jsonToObject(item, "media"_L1));
        });
    } else {
        message.outboxMedia = outboxMediaFromColumn(row.optionalUtf8View("media"));
    }
    if (const auto reply = row.optionalUtf8View("reply_to")) {
        tape.load(*reply);
        message.replyTo = ReplyPreview::fromJsonOrNull(tape.root());
    }
    message.mentions = readStoredList<qint64>(tape, row.optionalUtf8View("mentions"), "mentions"_L1,
                                              [](const JsonTapeValue& id) { return jsonToInt(id, "mentions"_L1); });
    // Only the value 1 counts as deleted; any other number reads as not deleted.
    message.deleted = row.integer("deleted") == 1;
    message.createdAt = parseTime(row.optionalUtf8View("created_at").value_or(QByteArrayView()), "created_at"_L1);
    return message;
}

} // namespace ravolin
