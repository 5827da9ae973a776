/*
 * Turns chat records, user ids and error codes into short display strings, in Mongolian when
 * isMongolian says so and in English otherwise. The functions keep no state: language, room, own
 * user id and current time come in as arguments. The longest path starts at lastMessagePreview,
 * which hands system events to systemLineText, which in turn hands calls to callLineText; messages
 * without text go to mediaSummaryText. People's names resolve through memberDisplayName and
 * peerDisplayName. Many functions are chains of early returns, so the order of the tests decides
 * which text wins.
 */
#include "features/chat/ui/chat_texts.h"

#include "core/l10n/app_localizations.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace ravolin {

namespace {

// Both strings are built by the caller before one is chosen, so any concatenation in the arguments
// is done for both languages.
QString pick(const AppLocalizations& texts, const QString& english, const QString& mongolian) {
    return isMongolian(texts) ? mongolian : english;
}

QString deletedUser(const AppLocalizations& texts) {
    return pick(texts, QStringLiteral("Deleted user"), QStringLiteral("Устгагдсан хэрэглэгч"));
}

QString you(const AppLocalizations& texts) {
    return pick(texts, QStringLiteral("You"), QStringLiteral("Та"));
}

// The own id is compared before the room is searched, so the user reads "You" even in a room that
// no longer lists them.
QString personName(const AppLocalizations& texts, const ChatRoom& room, qint64 userId, qint64 myId) {
    return userId == myId ? you(texts) : memberDisplayName(texts, room, userId);
}

} // namespace

QString peerDisplayName(const AppLocalizations& texts, const ChatPeer& peer) {
    // Trimming comes before the emptiness test, so a name of only spaces counts as no name. The
    // deleted flag wins over a name that is still stored.
    const QString name = peer.displayName.value_or(QString()).trimmed();
    return !peer.deleted && !name.isEmpty() ? name : deletedUser(texts);
}

QString memberDisplayName(const AppLocalizations& texts, const ChatRoom& room, qint64 userId) {
    // The peer is tested before the member list, so a direct room can name its peer without a
    // matching member entry.
    if (room.peer && room.peer->id == userId) {
        return peerDisplayName(texts, *room.peer);
    }
    const std::optional<RoomMember> member = room.memberByUserId(userId);
    if (!member) {
        // An id the room doesn't know gives "Someone"; "Deleted user" is kept for people it knows
        // who are deleted or nameless.
        return pick(texts, QStringLiteral("Someone"), QStringLiteral("Хэн нэгэн"));
    }
    const QString name = member->displayName.value_or(QString()).trimmed();
    return !member->deleted && !name.isEmpty() ? name : deletedUser(texts);
}

QList<ReplyMediaRef> mediaRefsOf(const QList<ChatMedia>& media) {
    QList<ReplyMediaRef> refs;
    refs.reserve(media.size());
    for (const ChatMedia& item : media) {
        refs.append(ReplyMediaRef{item.kind, item.name});
    }
    return refs;
}

// One kind speaks for the whole list, in the order audio, file, then photos and videos. A list of
// two photos and a voice message therefore reads just as a voice message. An empty list gives an
// empty string.
QString mediaSummaryText(const AppLocalizations& texts, const QList<ReplyMediaRef>& refs) {
    if (refs.isEmpty()) {
        return QString();
    }
    // Builds a predicate for one kind, so the searches below share the same comparison.
    const auto isKind = [](ChatMediaKind kind) { return [kind](const ReplyMediaRef& ref) { return ref.kind == kind; }; };
    if (std::any_of(refs.begin(), refs.end(), isKind(ChatMediaKind::audio))) {
        return pick(texts, QStringLiteral("🎤 Voice message"), QStringLiteral("🎤 Дуут мессеж"));
    }
    // Only the first file is named, however many there are; a missing or empty name falls back to
    // the word for a file.
    const auto file = std::find_if(refs.begin(), refs.end(), isKind(ChatMediaKind::file));
    if (file != refs.end()) {
        const QString name = file->name.value_or(QString());
        return QStringLiteral("📎 ") + (name.isEmpty() ? pick(texts, QStringLiteral("File"), QStringLiteral("Файл")) : name);
    }
    // Audio and files have returned by now, so whatever is not an image is counted as a video:
    // five refs with two images give 2 photos and 3 videos. A new ChatMediaKind would land in the
    // video count unless it is handled above.
    const auto photos = std::count_if(refs.begin(), refs.end(), isKind(ChatMediaKind::image));
    const auto videos = refs.size() - photos;
    if (photos > 0 && videos > 0) {
        return pick(texts, QStringLiteral("📷 %1 photos, %2 videos"), QStringLiteral("📷 %1 зураг, %2 видео")).arg(photos).arg(videos);
    }
    // The list is not empty, so with no videos there is at least one photo, and the count never
    // reads 0.
    if (videos == 0) {
        return photos == 1 ? pick(texts, QStringLiteral("📷 Photo"), QStringLiteral("📷 Зураг"))
                           : pick(texts, QStringLiteral("📷 %1 photos"), QStringLiteral("📷 %1 зураг")).arg(photos);
    }
    // Here there are no photos, so videos equals the size of the list and is at least 1.
    return videos == 1 ? pick(texts, QStringLiteral("🎬 Video"), QStringLiteral("🎬 Видео"))
                       : pick(texts, QStringLiteral("🎬 %1 videos"), QStringLiteral("🎬 %1 видео")).arg(videos);
}

QString systemLineText(const AppLocalizations& texts, const ChatRoom& room, const SystemEvent& event, qint64 myId) {
    // Calls leave first because their text is built from the call summary and from whether the
    // actor is me, not from the actor's and targets' names.
    if (event.type == QStringLiteral("call")) {
        return callLineText(texts, event, myId);
    }
    const QString actor = personName(texts, room, event.actor, myId);
    QStringList targetNames;
    // Targets keep the event's order and go through personName, so my own id reads "You" among
    // them: ids for Bo and me give "Bo, You".
    for (const qint64 target : event.targets) {
        targetNames.append(personName(texts, room, target, myId));
    }
    const QString targets = targetNames.join(QStringLiteral(", "));
    const bool mn = isMongolian(texts);
    const QString& type = event.type;
    if (type == QStringLiteral("created")) {
        return actor + (mn ? QStringLiteral(" групп үүсгэлээ") : QStringLiteral(" created the group"));
    }
    // Where targets are named, the two languages need their own word order: Mongolian puts the
    // names last, after a colon, while English can place them mid-sentence, as in the admin lines
    // below. That is why these branches build whole sentences instead of swapping a suffix.
    if (type == QStringLiteral("added")) {
        return mn ? actor + QStringLiteral(" нэмлээ: ") + targets : actor + QStringLiteral(" added ") + targets;
    }
    if (type == QStringLiteral("removed")) {
        return mn ? actor + QStringLiteral(" хаслаа: ") + targets : actor + QStringLiteral(" removed ") + targets;
    }
    if (type == QStringLiteral("left")) {
        return actor + (mn ? QStringLiteral(" группээс гарлаа") : QStringLiteral(" left the group"));
    }
    if (type == QStringLiteral("renamed")) {
        return actor + (mn ? QStringLiteral(" группийн нэрийг солилоо") : QStringLiteral(" renamed the group"));
    }
    if (type == QStringLiteral("photo")) {
        return actor + (mn ? QStringLiteral(" группийн зургийг солилоо") : QStringLiteral(" changed the group photo"));
    }
    if (type == QStringLiteral("admin")) {
        return mn ? actor + QStringLiteral(" админ болголоо: ") + targets
                  : actor + QStringLiteral(" made ") + targets + QStringLiteral(" an admin");
    }
    if (type == QStringLiteral("unadmin")) {
        return mn ? actor + QStringLiteral(" админаас буулгалаа: ") + targets
                  : actor + QStringLiteral(" removed ") + targets + QStringLiteral(" as admin");
    }
    if (type == QStringLiteral("owner")) {
        return actor + (mn ? QStringLiteral(" группийн эзэн боллоо") : QStringLiteral(" now owns the group"));
    }
    // A type not matched above still gives a readable line with the actor's name; its targets are
    // left out.
    return actor + (mn ? QStringLiteral(" группийг өөрчиллөө") : QStringLiteral(" changed the group"));
}

namespace {

// False when the event carries no call summary, so callLineText then treats the call as a voice
// call.
bool isVideo(const std::optional<CallEventSummary>& call) {
    return call && call->kind == QStringLiteral("VIDEO");
}

// A group call counts as answered once someone joined it: it ended by hang-up or failure.
bool groupCallAnswered(const CallEventSummary& call) {
    return call.endReason == QStringLiteral("HANGUP") || call.endReason == QStringLiteral("FAILED");
}

// Maps the end reason to what the viewer should read, which depends on who placed the call. With
// BUSY, an actor other than me gives missed, while my own call gives busy.
DirectCallOutcome directCallOutcomeOf(const SystemEvent& event, qint64 myId) {
    // Without a call summary the reason stays empty, matches nothing below and ends as talked.
    const QString reason = event.call ? event.call->endReason : QString();
    const bool unanswered =
        reason == QStringLiteral("MISSED") || reason == QStringLiteral("CANCELLED") || reason == QStringLiteral("BUSY");
    if (unanswered && event.actor != myId) {
        return DirectCallOutcome::missed;
    }
    if (reason == QStringLiteral("MISSED")) {
        return DirectCallOutcome::noAnswer;
    }
    if (reason == QStringLiteral("CANCELLED")) {
        return DirectCallOutcome::cancelled;
    }
    if (reason == QStringLiteral("BUSY")) {
        return DirectCallOutcome::busy;
    }
    if (reason == QStringLiteral("DECLINED")) {
        return DirectCallOutcome::declined;
    }
    return DirectCallOutcome::talked;
}

} // namespace

// Uses the same helpers as callLineText, so the flag and the wording of the line rest on the same
// rules. Change those rules in the helpers, not in one of the two callers.
bool isMissedCallEvent(const SystemEvent& event, qint64 myId) {
    if (event.call && event.call->group) {
        return !groupCallAnswered(*event.call) && event.actor != myId;
    }
    return directCallOutcomeOf(event, myId) == DirectCallOutcome::missed;
}

QString callLineText(const AppLocalizations& texts, const SystemEvent& event, qint64 myId) {
    const std::optional<CallEventSummary>& call = event.call;
    if (call && call->group) {
        return groupCallSummaryText(texts, groupCallAnswered(*call), call->durationS, event.actor == myId, call->people,
                                    isVideo(call));
    }
    // An event without a call summary passes as a voice call of 0 seconds.
    return directCallOutcomeText(texts, directCallOutcomeOf(event, myId), isVideo(call) ? CallKind::video : CallKind::voice,
                                 call ? call->durationS : 0);
}

QString dateSeparatorLabel(const AppLocalizations& texts, const QDateTime& day, const QDateTime& now) {
    // Both times are converted to local time before the date is taken. At UTC+8, 20:00 UTC on 4
    // May is already 04:00 on 5 May, so the message belongs under 5 May.
    const QDate date = day.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (date == today) {
        return pick(texts, QStringLiteral("Today"), QStringLiteral("Өнөөдөр"));
    }
    // Steps back one calendar day, not 24 hours, so it holds across month and year ends: on 1
    // January, 31 December still reads "Yesterday".
    if (date == today.addDays(-1)) {
        return pick(texts, QStringLiteral("Yesterday"), QStringLiteral("Өчигдөр"));
    }
    // Dates after today also end up here. On 2 January 2025, 31 December 2024 is in another year
    // and reads "2024.12.31".
    return date.toString(date.year() == today.year() ? QStringLiteral("MM.dd") : QStringLiteral("yyyy.MM.dd"));
}

bool isSameLocalDay(const QDateTime& a, const QDateTime& b) {
    return a.toLocalTime().date() == b.toLocalTime().date();
}

Timestamp messageDisplayTime(const ChatMessage& message, const std::optional<Timestamp>& newestSeqTime) {
    // A message without a seq is the unsent case. With the newest sent one at 12:05, an unsent one
    // created at 12:03 shows 12:05, and one created at 12:06 keeps its own time.
    if (!message.seq && newestSeqTime && message.createdAt < *newestSeqTime) {
        return *newestSeqTime;
    }
    return message.createdAt;
}

QString chatRoomTitle(const AppLocalizations& texts, const ChatRoom& room) {
    // A room that is not a group but has no peer falls through to the room's name, and then to the
    // generic title.
    if (room.kind != ChatKind::group && room.peer) {
        return peerDisplayName(texts, *room.peer);
    }
    const QString name = room.name.value_or(QString()).trimmed();
    return name.isEmpty() ? pick(texts, QStringLiteral("Group"), QStringLiteral("Групп")) : name;
}

QString lastMessagePreview(const AppLocalizations& texts, const ChatRoom& room, qint64 myId) {
    if (!room.lastMessage) {
        return QString();
    }
    const LastMessagePreview& last = *room.lastMessage;
    // A system message without its event data falls through and is treated like an ordinary
    // message.
    if (last.kind == MessageKind::system && last.system) {
        return systemLineText(texts, room, *last.system, myId);
    }
    QString body;
    // Deletion is tested before text, so any text or media still in the record is not shown.
    if (last.deleted) {
        body = pick(texts, QStringLiteral("Message deleted"), QStringLiteral("Мессеж устгагдсан"));
    } else if (!last.text.value_or(QString()).isEmpty()) {
        body = *last.text;
    } else {
        body = mediaSummaryText(texts, last.media);
    }
    // My own messages are handled before the group test, so they start with "You: " in a group
    // too, instead of my member name.
    if (last.senderId == myId) {
        return pick(texts, QStringLiteral("You: "), QStringLiteral("Та: ")) + body;
    }
    if (room.kind == ChatKind::group) {
        return memberDisplayName(texts, room, last.senderId) + QStringLiteral(": ") + body;
    }
    return body;
}

// Never returns an empty string: even an empty id list gives "typing…", so the caller must decide
// whether anyone is typing before showing it.
QString typingStatusText(const AppLocalizations& texts, const ChatRoom& room, const QList<qint64>& typingIds) {
    if (room.kind == ChatKind::group && typingIds.size() == 1) {
        return memberDisplayName(texts, room, typingIds.first()) +
               pick(texts, QStringLiteral(" is typing…"), QStringLiteral(" бичиж байна…"));
    }
    if (room.kind == ChatKind::group && typingIds.size() > 1) {
        return QString::number(typingIds.size()) +
               pick(texts, QStringLiteral(" people are typing…"), QStringLiteral(" хүн бичиж байна…"));
    }
    return pick(texts, QStringLiteral("typing…"), QStringLiteral("бичиж байна…"));
}

QString chatErrorText(const AppLocalizations& texts, const QString& code, const std::optional<QDateTime>& until,
                      const QDateTime& now) {
    if (code == QStringLiteral("USER_GONE")) {
        return pick(texts, QStringLiteral("This person deleted their account"), QStringLiteral("Энэ хэрэглэгч бүртгэлээ устгасан"));
    }
    if (code == QStringLiteral("BLOCKED")) {
        return pick(texts, QStringLiteral("You can't message this person"), QStringLiteral("Энэ хүнд мессеж илгээх боломжгүй"));
    }
    if (code == QStringLiteral("INVALID_MEDIA") || code == QStringLiteral("UPLOAD_FAILED")) {
        return pick(texts, QStringLiteral("Not sent. Tap the message to try again"),
                    QStringLiteral("Илгээж чадсангүй. Мессеж дээр дарж дахин оролдоно уу"));
    }
    if (code == QStringLiteral("FILE_GONE")) {
        return pick(texts, QStringLiteral("The file is no longer on the phone"), QStringLiteral("Файл утаснаас устсан байна"));
    }
    if (code == QStringLiteral("FILE_NOT_ALLOWED")) {
        return pick(texts, QStringLiteral("Programs, scripts and web pages can't be sent"),
                    QStringLiteral("Программ, скрипт, вэб хуудас илгээх боломжгүй"));
    }
    if (code == QStringLiteral("FILE_REFUSED")) {
        return pick(texts, QStringLiteral("This file can't be sent"), QStringLiteral("Энэ файлыг илгээх боломжгүй"));
    }
    // The two wait codes need a time to build their sentence. Without until they match nothing
    // further down and end in the general "Message not sent".
    if (code == QStringLiteral("MEDIA_QUOTA") && until) {
        return sendAgainAtText(texts, *until, true, false, now);
    }
    if (code == QStringLiteral("UPLOAD_WAIT") && until) {
        return sendAgainAtText(texts, *until, false, false, now);
    }
    if (code == QStringLiteral("STORAGE_FULL")) {
        return pick(texts, QStringLiteral("The server is out of space for new files right now. Please try again later."),
                    QStringLiteral("Серверийн зай дүүрсэн тул одоогоор файл илгээх боломжгүй. Дараа дахин оролдоно уу."));
    }
    if (code == QStringLiteral("NOT_A_MEMBER")) {
        return pick(texts, QStringLiteral("You are no longer in this group"), QStringLiteral("Та энэ группт байхгүй болсон"));
    }
    return pick(texts, QStringLiteral("Message not sent"), QStringLiteral("Мессеж илгээгдсэнгүй"));
}

QString sendAgainAtText(const AppLocalizations& texts, const QDateTime& time, bool quota, bool storageFull,
                        const QDateTime& now) {
    const QDateTime local = time.toLocalTime();
    // The date is left out only when the local day matches: at 10:00 on 3 May, a wait until 18:30
    // that day reads "18:30", and one until 00:15 the next night reads "05.04 00:15".
    const QString at = local.toString(local.date() == now.toLocalTime().date() ? QStringLiteral("HH:mm")
                                                                               : QStringLiteral("MM.dd HH:mm"));
    // A full server wins when both flags are set, and with neither flag the line gives the time
    // without a reason.
    if (storageFull) {
        return pick(texts, QStringLiteral("The server is out of space. Sending again at ") + at,
                    QStringLiteral("Серверийн зай дүүрсэн. ") + at + QStringLiteral("-д дахин илгээнэ"));
    }
    if (quota) {
        return pick(texts, QStringLiteral("Today's upload limit is used up. Sending again at ") + at,
                    QStringLiteral("Өнөөдрийн илгээх хязгаар дууссан. ") + at + QStringLiteral("-д дахин илгээнэ"));
    }
    return pick(texts, QStringLiteral("Sending again at ") + at, at + QStringLiteral("-д дахин илгээнэ"));
}

// The read flag counts only for sent messages; a pending or failed one keeps its own label
// whatever read says.
QString messageStatusLabel(const AppLocalizations& texts, MessageStatus status, bool read) {
    switch (status) {
    case MessageStatus::pending: return pick(texts, QStringLiteral("Sending"), QStringLiteral("Илгээж байна"));
    case MessageStatus::failed: return pick(texts, QStringLiteral("Not sent"), QStringLiteral("Илгээж чадсангүй"));
    case MessageStatus::sent: break;
    }
    return read ? pick(texts, QStringLiteral("Read"), QStringLiteral("Уншсан")) : pick(texts, QStringLiteral("Sent"), QStringLiteral("Илгээсэн"));
}

} // namespace ravolin
