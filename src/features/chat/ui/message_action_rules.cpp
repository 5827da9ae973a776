/*
 * Decides from a room, a message, my user id and the time what may be done with that message,
 * without changing anything. The single rules share a few small tests, and messageActionValues
 * runs them in turn to build the list from which MessageActions fills its sheet. A separate pair
 * of functions judges messages that are still pending or have failed.
 */
#include "features/chat/ui/message_action_rules.h"

#include <algorithm>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// How long my own message may be deleted for everyone, in seconds.
constexpr qint64 kDeleteWindowSeconds = 86'400;

// A message without an id counts as not sent; one with an id still fails here if it is deleted or
// is not of kind text.
bool isSentText(const ChatMessage& message) {
    return message.id.has_value() && !message.deleted && message.kind == MessageKind::text;
}

bool isMemberGroup(const ChatRoom& room) {
    return room.kind == ChatKind::group && room.myRole.has_value();
}

} // namespace

QList<ChatMedia> visualMediaOf(const ChatMessage& message) {
    QList<ChatMedia> visual;
    for (const ChatMedia& media : message.media) {
        if (media.kind == ChatMediaKind::image || media.kind == ChatMediaKind::video) {
            visual << media;
        }
    }
    return visual;
}

bool hasVisualMedia(const ChatMessage& message) {
    return !visualMediaOf(message).isEmpty();
}

bool canReplyTo(const ChatRoom& room, const ChatMessage& message) {
    return isSentText(message) && !room.isLeftGroup() && !room.blocked.has_value() && !(room.peer && room.peer->deleted);
}

// The kind is not checked, so my own photo or file message has readers to show just as a text
// does.
bool canShowReadBy(const ChatRoom& room, const ChatMessage& message, qint64 myId) {
    return isMemberGroup(room) && message.senderId == myId && !message.deleted && message.id.has_value();
}

// No id is asked for here, unlike in the rules for replying, readers, deleting and reporting.
bool canSaveToGallery(const ChatMessage& message) {
    return !message.deleted && hasVisualMedia(message);
}

bool canDeleteForEveryone(const ChatRoom& room, const ChatMessage& message, qint64 myId, const Timestamp& now) {
    if (!isSentText(message) || room.isLeftGroup()) {
        return false;
    }
    if (room.kind == ChatKind::group && (room.myRole == MemberRole::owner || room.myRole == MemberRole::admin)) {
        return true;
    }
    // Whole seconds, rounded toward zero: at 86,399.9 s the age is 86,399 and deleting is still
    // allowed, at exactly 86,400 it is not. A createdAt ahead of now gives an age of zero or less,
    // which passes.
    const qint64 ageSeconds = (now.micros() - message.createdAt.micros()) / 1'000'000;
    return message.senderId == myId && ageSeconds < kDeleteWindowSeconds;
}

bool canReportMessage(const std::optional<ChatRoom>& room, const ChatMessage& message, qint64 myId) {
    if (!room || message.senderId == myId || !isSentText(message)) {
        return false;
    }
    if (room->kind == ChatKind::group) {
        // A sender who is no longer a member counts as not deleted.
        const std::optional<RoomMember> sender = room->memberByUserId(message.senderId);
        return !(sender && sender->deleted);
    }
    // A room that is not a group and has no peer set passes, as only a peer known to be deleted
    // blocks the report.
    return !(room->peer && room->peer->deleted);
}

// MessageActions::openMessageActions compares against these same strings, both to build the
// entries and to run the chosen one, so a value added or renamed here must change there too.
QStringList messageActionValues(const ChatRoom& room, const ChatMessage& message, qint64 myId, const Timestamp& now) {
    QStringList values;
    if (canReplyTo(room, message)) {
        values << u"reply"_s;
    }
    if (canShowReadBy(room, message, myId)) {
        values << u"reads"_s;
    }
    if (canSaveToGallery(message)) {
        values << u"save"_s;
    }
    if (canDeleteForEveryone(room, message, myId, now)) {
        values << u"delete"_s;
    }
    if (canReportMessage(room, message, myId)) {
        values << u"report"_s;
    }
    return values;
}

// A pending message without outbox media is not uploading, because all_of is true for an empty
// list.
bool isStillUploading(const ChatMessage& message) {
    return message.status == MessageStatus::pending &&
           !std::all_of(message.outboxMedia.begin(), message.outboxMedia.end(), [](const OutboxMedia& media) { return media.isUploaded(); });
}

UnsentMessageReaction unsentMessageReaction(const ChatMessage& message) {
    return message.status == MessageStatus::failed || isStillUploading(message) ? UnsentMessageReaction::failedSheet
                                                                                 : UnsentMessageReaction::none;
}

} // namespace ravolin
