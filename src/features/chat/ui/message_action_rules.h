#pragma once

#include "core/json/timestamp.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/records/chat_message.h"

#include <QList>
#include <QString>
#include <optional>

namespace ravolin {

// Who may do what with one message of a room. Each rule is false unless all of its
// conditions hold.

// The message's images and videos, in order; audio and files are left out.
QList<ChatMedia> visualMediaOf(const ChatMessage& message);
bool hasVisualMedia(const ChatMessage& message);

// A sent, undeleted text message in a room where I may still write, whose peer (if
// any) still has an account.
bool canReplyTo(const ChatRoom& room, const ChatMessage& message);
// My own sent, undeleted message in a group where I still have a role.
bool canShowReadBy(const ChatRoom& room, const ChatMessage& message, qint64 myId);
// An undeleted message with at least one photo or video.
bool canSaveToGallery(const ChatMessage& message);
// A sent, undeleted text message: any member's for a group's owner or admin, else only
// my own and only for 24 hours after it was written; never in a group I left.
bool canDeleteForEveryone(const ChatRoom& room, const ChatMessage& message, qint64 myId, const Timestamp& now);
// Someone else's sent, undeleted text message whose sender still has an account.
bool canReportMessage(const std::optional<ChatRoom>& room, const ChatMessage& message, qint64 myId);

// The entries of the message actions sheet that apply, in the sheet's order: "reply",
// "reads", "save", "delete", "report".
QStringList messageActionValues(const ChatRoom& room, const ChatMessage& message, qint64 myId, const Timestamp& now);

// A pending message with a file, or a file's thumbnail, not uploaded yet.
bool isStillUploading(const ChatMessage& message);

// What a tap or long press on an unsent message does.
enum class UnsentMessageReaction {
    // Nothing: a sent message, or one whose files are all uploaded and that only waits
    // for the server's confirmation.
    none,
    // The failed message sheet: "Try again" for a failed message, always "Delete".
    failedSheet,
};
UnsentMessageReaction unsentMessageReaction(const ChatMessage& message);

} // namespace ravolin
