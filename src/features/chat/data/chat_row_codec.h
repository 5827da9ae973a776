#pragma once

#include "core/db/sql_value.h"
#include "core/json/json_tape.h"
#include "features/chat/records/chat_message.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace ravolin {

class SqlRow;

// A text column read by the enum readers (kind, role, block side) without making a
// QString of it; NULL reads as null.
struct ColumnText {
    std::optional<QByteArrayView> bytes;

    bool isNull() const { return !bytes; }
    bool isUndefined() const { return false; }
};

inline bool jsonStringIs(const ColumnText& value, QLatin1StringView text) {
    return value.bytes && *value.bytes == QByteArrayView(text.data(), text.size());
}

// Turns message rows into records and records into column values. Paths of outbox
// files are stored relative to the outbox folder, when one is known and the file lies
// inside it, so that stored rows do not depend on where that folder is.
class ChatRowCodec {
public:
    explicit ChatRowCodec(std::optional<QString> outboxFolder) : m_outboxFolder(std::move(outboxFolder)) {}

    // A path inside the outbox folder (the folder itself excluded) becomes relative to
    // it; any other path stays as it is.
    QString toStoredPath(const QString& path) const;
    // A relative stored path is joined to the outbox folder; any other stays as it is. A
    // relative one that leads out of the folder ("../x") reads as no path (empty).
    QString fromStoredPath(const QString& stored) const;

    ChatMessage messageFromRow(const SqlRow& row) const;

    // The media column of an unsent message: its files with stored paths, NULL when none.
    SqlValue outboxMediaColumn(const QList<OutboxMedia>& media) const;
    QList<OutboxMedia> outboxMediaFromColumn(std::optional<QByteArrayView> column) const;

    // The media column of a sent message: NULL when it has no attachments.
    static SqlValue sentMediaColumn(const QList<ChatMedia>& media);
    static QList<ChatMedia> sentMediaFromColumn(std::optional<QByteArrayView> column);
    static SqlValue replyColumn(const std::optional<ReplyPreview>& reply);
    static SqlValue mentionsColumn(const QList<qint64>& mentions);
    static SqlValue systemColumn(const std::optional<SystemEvent>& system);

private:
    std::optional<QString> m_outboxFolder;
};

// The list that a stored JSON column holds; NULL gives an empty list, any other JSON
// value fails with FormatError. read turns each element into its record. The column is
// read into tape, whose memory serves one column after another.
template <typename Record, typename Read>
QList<Record> readStoredList(JsonTape& tape, std::optional<QByteArrayView> column, QLatin1StringView what, Read read) {
    QList<Record> records;
    if (!column) {
        return records;
    }
    tape.load(*column);
    const JsonTapeValue list = tape.root();
    if (!list.isArray()) {
        failJsonRead(what, "not a list");
    }
    for (const JsonTapeValue element : list.toArray()) {
        records << read(element);
    }
    return records;
}

} // namespace ravolin
