/*
 * Pins the wording the chat shows in English and Mongolian for people, attachments, system and
 * call lines, dates, titles, previews, typing, errors and message states. The functions under test
 * take the language and whatever else they need, such as the room, the viewer's id or the current
 * time, as arguments. The tests are therefore plain pairs of input and expected string, with no
 * window, backend or running clock. Two helpers build the nested call event and last message
 * values; rooms, people and local times come from the shared fixtures.
 */
#include "features/chat/ui/chat_texts.h"

#include "chat_ui_fixtures.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// The caller becomes the actor of the event, and comparing it with the viewer is what tells an
// outgoing call from an incoming one. Without the last two arguments it is a call between two
// people.
SystemEvent callEvent(qint64 caller, const QString& kind, const QString& reason, qint64 seconds, bool group = false,
                      qint64 people = 0) {
    SystemEvent event;
    event.type = QStringLiteral("call");
    event.actor = caller;
    event.call = CallEventSummary{QStringLiteral("call-1"), kind, reason, seconds, group, people};
    return event;
}

// Kind, media and the deleted flag keep their defaults; tests that need others change them on the
// stored value.
LastMessagePreview lastMessage(qint64 sender, const QString& text) {
    LastMessagePreview last;
    last.seq = 5;
    last.senderId = sender;
    last.text = text;
    return last;
}

} // namespace

TEST(ChatTexts, PeopleAreNamedByTheRoomSomeoneWhenGoneAndDeletedUserWhenNameless) {
    ChatRoom room = groupRoom();
    // Three ways to lose a name: member 7 has only spaces, which count as no name, member 8 has a
    // name but its deleted flag wins, and 99 is not in the room at all. The first two read
    // "Deleted user", the last "Someone".
    room.members.append(member(7, QStringLiteral("   ")));
    RoomMember deleted = member(8, QStringLiteral("Dee"));
    deleted.deleted = true;
    room.members.append(deleted);
    EXPECT_EQ(memberDisplayName(kEnglish, room, kAnn), QStringLiteral("Ann Lee"));
    EXPECT_EQ(memberDisplayName(kEnglish, room, 99), QStringLiteral("Someone"));
    EXPECT_EQ(memberDisplayName(kMongolian, room, 99), QStringLiteral("Хэн нэгэн"));
    EXPECT_EQ(memberDisplayName(kEnglish, room, 7), QStringLiteral("Deleted user"));
    EXPECT_EQ(memberDisplayName(kEnglish, room, 8), QStringLiteral("Deleted user"));
    EXPECT_EQ(memberDisplayName(kMongolian, room, 8), QStringLiteral("Устгагдсан хэрэглэгч"));
    // In a direct room the peer is named by its own record.
    EXPECT_EQ(memberDisplayName(kEnglish, directRoom(20, QStringLiteral("  Ann  ")), kAnn), QStringLiteral("Ann"));
}

TEST(ChatTexts, AttachmentSummaries) {
    // A null name becomes an absent one. Passing it through fromUtf8 would instead give a name
    // that is present but empty.
    const auto refs = [](std::initializer_list<std::pair<ChatMediaKind, const char*>> items) {
        QList<ReplyMediaRef> list;
        for (const auto& [kind, name] : items) {
            list.append(ReplyMediaRef{kind, name ? std::optional<QString>(QString::fromUtf8(name)) : std::nullopt});
        }
        return list;
    };
    using K = ChatMediaKind;
    // The rows show which kind wins. A voice message hides the photo beside it, while photos and
    // videos are counted together under the photo sign. A single item has no number, a file shows
    // its name if it has one, and an empty list gives an empty text.
    const struct {
        QList<ReplyMediaRef> refs;
        QString english;
        QString mongolian;
    } cases[] = {
        {{}, QString(), QString()},
        {refs({{K::image, nullptr}, {K::image, nullptr}, {K::video, nullptr}, {K::video, nullptr}, {K::video, nullptr}}),
         QStringLiteral("📷 2 photos, 3 videos"), QStringLiteral("📷 2 зураг, 3 видео")},
        {refs({{K::image, nullptr}, {K::audio, nullptr}}), QStringLiteral("🎤 Voice message"), QStringLiteral("🎤 Дуут мессеж")},
        {refs({{K::file, nullptr}}), QStringLiteral("📎 File"), QStringLiteral("📎 Файл")},
        {refs({{K::file, "plan.pdf"}}), QStringLiteral("📎 plan.pdf"), QStringLiteral("📎 plan.pdf")},
        {refs({{K::image, nullptr}}), QStringLiteral("📷 Photo"), QStringLiteral("📷 Зураг")},
        {refs({{K::image, nullptr}, {K::image, nullptr}}), QStringLiteral("📷 2 photos"), QStringLiteral("📷 2 зураг")},
        {refs({{K::video, nullptr}}), QStringLiteral("🎬 Video"), QStringLiteral("🎬 Видео")},
        {refs({{K::video, nullptr}, {K::video, nullptr}}), QStringLiteral("🎬 2 videos"), QStringLiteral("🎬 2 видео")},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(mediaSummaryText(kEnglish, item.refs), item.english);
        EXPECT_EQ(mediaSummaryText(kMongolian, item.refs), item.mongolian);
    }
}

TEST(ChatTexts, SystemLinesNameTheActorAndTargetsWithYouForMe) {
    const ChatRoom room = groupRoom();
    // Targets keep the order of the event, and the viewer is replaced wherever it stands: Bo and
    // me become "Bo, You". In Mongolian the verb comes before the names.
    EXPECT_EQ(systemLineText(kEnglish, room, SystemEvent{QStringLiteral("added"), kAnn, {kBo, kMe}, {}}, kMe),
              QStringLiteral("Ann Lee added Bo, You"));
    EXPECT_EQ(systemLineText(kMongolian, room, SystemEvent{QStringLiteral("added"), kAnn, {kBo, kMe}, {}}, kMe),
              QStringLiteral("Ann Lee нэмлээ: Bo, Та"));
    EXPECT_EQ(systemLineText(kEnglish, room, SystemEvent{QStringLiteral("created"), kMe, {}, {}}, kMe),
              QStringLiteral("You created the group"));
    EXPECT_EQ(systemLineText(kEnglish, room, SystemEvent{QStringLiteral("admin"), kAnn, {kCy}, {}}, kMe),
              QStringLiteral("Ann Lee made Cy an admin"));
    EXPECT_EQ(systemLineText(kEnglish, room, SystemEvent{QStringLiteral("unadmin"), kAnn, {kCy}, {}}, kMe),
              QStringLiteral("Ann Lee removed Cy as admin"));
    // A type without wording of its own still gets a general line, so an event the app does not
    // know is not left blank.
    EXPECT_EQ(systemLineText(kEnglish, room, SystemEvent{QStringLiteral("pinned"), kBo, {}, {}}, kMe),
              QStringLiteral("Bo changed the group"));
    // Actor 99 is not in the room, so the line uses the same "Someone" that memberDisplayName
    // gives.
    EXPECT_EQ(systemLineText(kMongolian, room, SystemEvent{QStringLiteral("left"), 99, {}, {}}, kMe),
              QStringLiteral("Хэн нэгэн группээс гарлаа"));
}

TEST(ChatTexts, CallLinesTellCalleeFromCaller) {
    // A cancelled call: missed for the callee, cancelled for the caller.
    EXPECT_EQ(callLineText(kEnglish, callEvent(kAnn, QStringLiteral("VOICE"), QStringLiteral("CANCELLED"), 0), kMe),
              QStringLiteral("Missed call"));
    EXPECT_EQ(callLineText(kEnglish, callEvent(kMe, QStringLiteral("VOICE"), QStringLiteral("CANCELLED"), 0), kMe),
              QStringLiteral("Cancelled call"));
    // For the one being called, a busy line counts as missed, just like a cancelled call; the kind
    // only adds the word "video".
    EXPECT_EQ(callLineText(kEnglish, callEvent(kAnn, QStringLiteral("VIDEO"), QStringLiteral("BUSY"), 0), kMe),
              QStringLiteral("Missed video call"));
    // The same reason reads differently by side: what the callee missed is "no answer" for the
    // caller.
    EXPECT_EQ(callLineText(kEnglish, callEvent(kMe, QStringLiteral("VOICE"), QStringLiteral("MISSED"), 0), kMe),
              QStringLiteral("Call, no answer"));
    EXPECT_EQ(callLineText(kEnglish, callEvent(kAnn, QStringLiteral("VOICE"), QStringLiteral("DECLINED"), 0), kMe),
              QStringLiteral("Declined call"));
    // A call that took place shows its length: 65 seconds are 1 minute and 5 seconds, so 1:05.
    EXPECT_EQ(callLineText(kEnglish, callEvent(kAnn, QStringLiteral("VOICE"), QStringLiteral("HANGUP"), 65), kMe),
              QStringLiteral("Voice call · 1:05"));
    EXPECT_EQ(callLineText(kMongolian, callEvent(kAnn, QStringLiteral("VIDEO"), QStringLiteral("HANGUP"), 3725), kMe),
              QStringLiteral("Видео дуудлага · 1:02:05"));
    // Without a call summary the line falls back to a voice call of zero seconds.
    SystemEvent noCall{QStringLiteral("call"), kAnn, {}, std::nullopt};
    EXPECT_EQ(callLineText(kEnglish, noCall, kMe), QStringLiteral("Voice call · 0:00"));
}

TEST(ChatTexts, GroupCallsCountMinutesRoundedAndPeople) {
    // Minutes are rounded to the nearest, then raised to at least 1: 150 seconds are 2.5 and give
    // 3, while 20 and 29 would round to 0 and give 1. The number of people is raised the same way,
    // so 0 reads as "1 person".
    const auto answered = [](qint64 seconds, qint64 people) {
        return callLineText(kEnglish, callEvent(kAnn, QStringLiteral("VOICE"), QStringLiteral("HANGUP"), seconds, true, people), kMe);
    };
    EXPECT_EQ(answered(20, 1), QStringLiteral("Group call · 1 min · 1 person"));
    EXPECT_EQ(answered(150, 4), QStringLiteral("Group call · 3 min · 4 people"));
    EXPECT_EQ(answered(29, 0), QStringLiteral("Group call · 1 min · 1 person"));
    // The reason FAILED does not matter once the call has a length: 150 seconds and 4 people are
    // shown as for a call that was hung up.
    EXPECT_EQ(callLineText(kMongolian, callEvent(kAnn, QStringLiteral("VIDEO"), QStringLiteral("FAILED"), 150, true, 4), kMe),
              QStringLiteral("Групп видео дуудлага · 3 мин · 4 хүн"));
    // With no length, the line depends on the viewer's side again: no answer for the caller,
    // missed for the others.
    EXPECT_EQ(callLineText(kEnglish, callEvent(kMe, QStringLiteral("VIDEO"), QStringLiteral("MISSED"), 0, true, 0), kMe),
              QStringLiteral("Group video call · no answer"));
    EXPECT_EQ(callLineText(kEnglish, callEvent(kAnn, QStringLiteral("VOICE"), QStringLiteral("MISSED"), 0, true, 0), kMe),
              QStringLiteral("Missed group call"));
}

TEST(ChatTexts, CallDurations) {
    // Hours appear only from 3600 seconds on, and from then the minutes take two digits too: 3725
    // is 1 hour, 2 minutes and 5 seconds, so 1:02:05. Minutes that lead are not padded, as in
    // 0:59.
    EXPECT_EQ(formatCallDuration(59), QStringLiteral("0:59"));
    EXPECT_EQ(formatCallDuration(61), QStringLiteral("1:01"));
    EXPECT_EQ(formatCallDuration(3600), QStringLiteral("1:00:00"));
    EXPECT_EQ(formatCallDuration(3725), QStringLiteral("1:02:05"));
    // A negative length, which clocks that disagree could produce, is shown as zero.
    EXPECT_EQ(formatCallDuration(-5), QStringLiteral("0:00"));
}

TEST(ChatTexts, DayLabelsAndListTimes) {
    // localTime takes day, hour, minute, month and year; with the last two left out it is March of
    // the current year of these tests.
    const QDateTime now = localTime(15, 10);
    // Calendar days decide, not hours passed: 23:59 on the 14th is yesterday although only about
    // ten hours lie between it and now.
    EXPECT_EQ(dateSeparatorLabel(kEnglish, localTime(15, 0, 1), now), QStringLiteral("Today"));
    EXPECT_EQ(dateSeparatorLabel(kMongolian, localTime(14, 23, 59), now), QStringLiteral("Өчигдөр"));
    EXPECT_EQ(dateSeparatorLabel(kEnglish, localTime(13, 12), now), QStringLiteral("03.13"));
    // The year is added only when it is not the current one.
    EXPECT_EQ(dateSeparatorLabel(kEnglish, localTime(31, 12, 0, 12, 2025), now), QStringLiteral("2025.12.31"));
    // The day before the first of a month is yesterday too.
    EXPECT_EQ(dateSeparatorLabel(kEnglish, localTime(28, 22, 0, 2), localTime(1, 9)), QStringLiteral("Yesterday"));

    // The list shows the time for today, month and day within this year, and the full date before
    // that.
    EXPECT_EQ(formatChatTime(localTime(15, 9, 5), now), QStringLiteral("09:05"));
    EXPECT_EQ(formatChatTime(localTime(2, 9, 5), now), QStringLiteral("03.02"));
    EXPECT_EQ(formatChatTime(localTime(2, 9, 5, 3, 2024), now), QStringLiteral("2024.03.02"));
}

TEST(ChatTexts, RoomTitles) {
    ChatRoom group = groupRoom();
    // Spaces are trimmed before the name is judged, so a name of spaces only counts as none, and "
    // Hikers " loses its edges.
    group.name = QStringLiteral("   ");
    EXPECT_EQ(chatRoomTitle(kEnglish, group), QStringLiteral("Group"));
    EXPECT_EQ(chatRoomTitle(kMongolian, group), QStringLiteral("Групп"));
    group.name = QStringLiteral("  Hikers ");
    EXPECT_EQ(chatRoomTitle(kEnglish, group), QStringLiteral("Hikers"));
    EXPECT_EQ(chatRoomTitle(kEnglish, directRoom(20, QStringLiteral("  "))), QStringLiteral("Deleted user"));
    ChatRoom gone = directRoom();
    // The flag alone is enough; the peer's record is otherwise left as it was.
    gone.peer->deleted = true;
    EXPECT_EQ(chatRoomTitle(kEnglish, gone), QStringLiteral("Deleted user"));
}

TEST(ChatTexts, LastMessagePreviews) {
    ChatRoom group = groupRoom();
    group.lastMessage = lastMessage(kMe, QStringLiteral("see you"));
    EXPECT_EQ(lastMessagePreview(kEnglish, group, kMe), QStringLiteral("You: see you"));
    EXPECT_EQ(lastMessagePreview(kMongolian, group, kMe), QStringLiteral("Та: see you"));
    group.lastMessage = lastMessage(kAnn, QStringLiteral("on my way"));
    EXPECT_EQ(lastMessagePreview(kEnglish, group, kMe), QStringLiteral("Ann Lee: on my way"));
    // The text is still in the preview, so this shows that the flag overrides it while the sender
    // stays in front.
    group.lastMessage->deleted = true;
    EXPECT_EQ(lastMessagePreview(kEnglish, group, kMe), QStringLiteral("Ann Lee: Message deleted"));
    group.lastMessage = lastMessage(kBo, QString());
    // With an empty text the attachments speak for the message.
    group.lastMessage->media = {ReplyMediaRef{ChatMediaKind::image, std::nullopt}};
    EXPECT_EQ(lastMessagePreview(kEnglish, group, kMe), QStringLiteral("Bo: 📷 Photo"));
    // The photo is still set, so the system kind has to win over it. The sender prefix goes as
    // well, because the line already names who acted.
    group.lastMessage->kind = MessageKind::system;
    group.lastMessage->system = SystemEvent{QStringLiteral("left"), kBo, {}, {}};
    EXPECT_EQ(lastMessagePreview(kEnglish, group, kMe), QStringLiteral("Bo left the group"));

    ChatRoom direct = directRoom();
    // A room without a last message gives an empty preview, not a placeholder.
    EXPECT_EQ(lastMessagePreview(kEnglish, direct, kMe), QString());
    direct.lastMessage = lastMessage(kAnn, QStringLiteral("hi"));
    // In a direct room the sender is clear, so no name is put in front.
    EXPECT_EQ(lastMessagePreview(kEnglish, direct, kMe), QStringLiteral("hi"));
}

TEST(ChatTexts, TypingLines) {
    const ChatRoom group = groupRoom();
    EXPECT_EQ(typingStatusText(kEnglish, group, {kAnn}), QStringLiteral("Ann Lee is typing…"));
    EXPECT_EQ(typingStatusText(kMongolian, group, {kAnn}), QStringLiteral("Ann Lee бичиж байна…"));
    // One person is named, three are only counted.
    EXPECT_EQ(typingStatusText(kEnglish, group, {kAnn, kBo, kCy}), QStringLiteral("3 people are typing…"));
    EXPECT_EQ(typingStatusText(kMongolian, group, {kAnn, kBo, kCy}), QStringLiteral("3 хүн бичиж байна…"));
    // A direct room needs no name, and a group falls back to the same short line when nobody is
    // listed.
    EXPECT_EQ(typingStatusText(kEnglish, directRoom(), {kAnn}), QStringLiteral("typing…"));
    EXPECT_EQ(typingStatusText(kEnglish, group, {}), QStringLiteral("typing…"));
}

TEST(ChatTexts, ChatErrorTexts) {
    const QDateTime now = localTime(15, 10);
    // The time to send again is on the same day as now, so the hour is enough; the next case lies
    // past midnight and gets its date in front.
    EXPECT_EQ(chatErrorText(kEnglish, QStringLiteral("MEDIA_QUOTA"), localTime(15, 23, 30), now),
              QStringLiteral("Today's upload limit is used up. Sending again at 23:30"));
    EXPECT_EQ(chatErrorText(kEnglish, QStringLiteral("MEDIA_QUOTA"), localTime(16, 0, 5), now),
              QStringLiteral("Today's upload limit is used up. Sending again at 03.16 00:05"));
    // This code gives only the time, without a reason.
    EXPECT_EQ(chatErrorText(kMongolian, QStringLiteral("UPLOAD_WAIT"), localTime(15, 11), now),
              QStringLiteral("11:00-д дахин илгээнэ"));
    // The same kind of line can be asked for without an error code; this pair of flags selects the
    // text about the server being out of space.
    EXPECT_EQ(sendAgainAtText(kEnglish, localTime(15, 11), false, true, now),
              QStringLiteral("The server is out of space. Sending again at 11:00"));
    // Without a time, a hold is an ordinary failure.
    EXPECT_EQ(chatErrorText(kEnglish, QStringLiteral("MEDIA_QUOTA"), std::nullopt, now), QStringLiteral("Message not sent"));
    EXPECT_EQ(chatErrorText(kEnglish, QStringLiteral("UPLOAD_FAILED"), std::nullopt, now),
              QStringLiteral("Not sent. Tap the message to try again"));
    EXPECT_EQ(chatErrorText(kMongolian, QStringLiteral("BLOCKED"), std::nullopt, now),
              QStringLiteral("Энэ хүнд мессеж илгээх боломжгүй"));
    EXPECT_EQ(chatErrorText(kEnglish, QStringLiteral("NOT_A_MEMBER"), std::nullopt, now),
              QStringLiteral("You are no longer in this group"));
    // An unknown code ends in the general text, so a new one from the server still shows something
    // readable.
    EXPECT_EQ(chatErrorText(kMongolian, QStringLiteral("SOMETHING_NEW"), std::nullopt, now),
              QStringLiteral("Мессеж илгээгдсэнгүй"));
}

TEST(ChatTexts, StatusMarksOfOwnMessagesSayWhereTheyAre) {
    // Plain char pointers let the English text serve both as the trace of a failing row and,
    // through fromUtf8, as the expected label.
    struct Case {
        MessageStatus status;
        bool read;
        const char* english;
        const char* mongolian;
    };
    const Case cases[] = {
        {MessageStatus::pending, false, "Sending", "Илгээж байна"},
        {MessageStatus::failed, false, "Not sent", "Илгээж чадсангүй"},
        {MessageStatus::sent, true, "Read", "Уншсан"},
        {MessageStatus::sent, false, "Sent", "Илгээсэн"},
        // Only a sent message can be read: a read pointer past an unsent one changes nothing.
        {MessageStatus::pending, true, "Sending", "Илгээж байна"},
        {MessageStatus::failed, true, "Not sent", "Илгээж чадсангүй"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(messageStatusLabel(kEnglish, c.status, c.read), QString::fromUtf8(c.english));
        EXPECT_EQ(messageStatusLabel(kMongolian, c.status, c.read), QString::fromUtf8(c.mongolian));
    }
}
