#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace ravolin {

// A chat failure the screens tell the user of: the code of an error frame ("BLOCKED",
// "INVALID_MEDIA", ...) and, for a hold of the uploads, when the hold ends.
struct ChatErrorEvent {
    QString code;
    std::optional<QDateTime> until;

    bool operator==(const ChatErrorEvent&) const = default;
};

// A new message from another user, not a system message, arrived on the socket.
struct IncomingMessageEvent {
    qint64 roomId = 0;

    bool operator==(const IncomingMessageEvent&) const = default;
};

} // namespace ravolin
