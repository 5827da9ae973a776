#pragma once

#include "core/json/timestamp.h"
#include "features/calls/call_texts.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/records/chat_message.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace ravolin {

class AppLocalizations;

// The texts the chat screens make from chat records (the times of list rows and the
// texts of calls are the calls' own, in call_texts.h): names of people, summaries of
// attachments, system and call lines, times and day labels. Each is chosen by the
// language of texts; times are shown in local time.

// The peer's trimmed name, or "Deleted user" for a deleted or nameless peer.
QString peerDisplayName(const AppLocalizations& texts, const ChatPeer& peer);
// How the room names a user: the peer, a member by name ("Deleted user" when deleted or
// nameless), or "Someone" for a user who is not in the room.
QString memberDisplayName(const AppLocalizations& texts, const ChatRoom& room, qint64 userId);

// Kind and file name of each attachment, in order.
QList<ReplyMediaRef> mediaRefsOf(const QList<ChatMedia>& media);
// One line for a list of attachments: voice, a file, or photos and videos counted.
QString mediaSummaryText(const AppLocalizations& texts, const QList<ReplyMediaRef>& refs);

// The line of a system message ("Ann added Bo, You"); a call event gives callLineText.
QString systemLineText(const AppLocalizations& texts, const ChatRoom& room, const SystemEvent& event, qint64 myId);
// The line of a past call as the chat shows it: missed, declined, or its kind and length
// (the calls' texts: formatCallDuration, groupCallSummaryText).
QString callLineText(const AppLocalizations& texts, const SystemEvent& event, qint64 myId);
// Whether that line tells of a call I missed, one-to-one or group: never one I placed.
bool isMissedCallEvent(const SystemEvent& event, qint64 myId);

// "Today", "Yesterday", "MM.dd" in now's year, else "yyyy.MM.dd".
QString dateSeparatorLabel(const AppLocalizations& texts, const QDateTime& day, const QDateTime& now);
bool isSameLocalDay(const QDateTime& a, const QDateTime& b);
// When an unsent message would show before the newest sent one (a clock behind the
// server's), it shows at the newest sent one's time instead.
Timestamp messageDisplayTime(const ChatMessage& message, const std::optional<Timestamp>& newestSeqTime);

// The room's title everywhere: the peer's name in a direct room, else the group's name
// or "Group".
QString chatRoomTitle(const AppLocalizations& texts, const ChatRoom& room);
// One line about the room's last message: "You: ", a member's name or nothing before
// the text, "Message deleted" or the attachments' summary; a system line as it is.
QString lastMessagePreview(const AppLocalizations& texts, const ChatRoom& room, qint64 myId);
// Who types now: a member's name or a count in a group, else "typing…".
QString typingStatusText(const AppLocalizations& texts, const ChatRoom& room, const QList<qint64>& typingIds);

// What the status mark of an own message says: "Sending", "Not sent", "Read" or "Sent".
QString messageStatusLabel(const AppLocalizations& texts, MessageStatus status, bool read);

// The text of a chat error event.
QString chatErrorText(const AppLocalizations& texts, const QString& code, const std::optional<QDateTime>& until,
                      const QDateTime& now);
// "Sending again at" a time ("HH:mm" today, else "MM.dd HH:mm"), with the reason of the wait.
QString sendAgainAtText(const AppLocalizations& texts, const QDateTime& time, bool quota, bool storageFull,
                        const QDateTime& now);

} // namespace ravolin
