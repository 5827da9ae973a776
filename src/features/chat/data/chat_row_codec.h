#pragma once

#include "core/db/sql_value.h"
#include "features/chat/data/chat_message.h"

#include <QByteArray>
#include <QJsonValue>
#include <optional>

namespace ravolin {

class SqlRow;

// The JSON value of a text column; fails with FormatError when it is not JSON.
QJsonValue parseJsonColumn(const QByteArray& utf8);

// Turns message rows into records and records into column values. Paths of outbox
// files are stored relative to the outbox folder, when one is known and the file lies
// inside it, so that stored rows do not depend on where that folder is.
class ChatRowCodec {
public:
    explicit ChatRowCodec(std::optional<QString> outboxFolder) : m_outboxFolder(std::move(outboxFolder)) {}

    const std::optional<QString>& outboxFolder() const { return m_outboxFolder; }

    // A path inside the outbox folder (the folder itself excluded) becomes relative to
    // it; any other path stays as it is.
    QString toStoredPath(const QString& path) const;
    // A relative stored path is joined to the outbox folder; any other stays as it is.
    QString fromStoredPath(const QString& stored) const;

    ChatMessage messageFromRow(const SqlRow& row) const;

    // The media column of an unsent message: its files with stored paths, NULL when none.
    SqlValue outboxMediaColumn(const QList<OutboxMedia>& media) const;
    QList<OutboxMedia> outboxMediaFromColumn(const std::optional<QByteArray>& column) const;

    // The media column of a sent message: NULL when it has no attachments.
    static SqlValue sentMediaColumn(const QList<ChatMedia>& media);
    static QList<ChatMedia> sentMediaFromColumn(const std::optional<QByteArray>& column);
    static SqlValue replyColumn(const std::optional<ReplyPreview>& reply);
    static SqlValue mentionsColumn(const QList<qint64>& mentions);
    static SqlValue systemColumn(const std::optional<SystemEvent>& system);

private:
    std::optional<QString> m_outboxFolder;
};

} // namespace ravolin
