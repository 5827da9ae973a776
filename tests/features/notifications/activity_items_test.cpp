// The activity list: which chats, missed calls and requests it holds, their texts, the
// seven-day and all-read bounds to the microsecond, the switches, and the newest-first
// merge of chats and calls.
#include "core/l10n/app_localizations.h"
#include "features/notifications/activity_items.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// 7 days and 1 µs, in microseconds.
constexpr qint64 kSevenDays = 7LL * 24 * 60 * 60 * 1000 * 1000;
// The smallest step past a bound, used to show on which side the bound itself falls.
constexpr qint64 kOneMicro = 1;

// The list's "now": 2026-03-10 12:00 UTC.
const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

// QDateTime stops at milliseconds, so the tests that need a finer step add it to the micros of
// this result.
Timestamp at(const QDateTime& time) {
    return Timestamp::fromDateTime(time);
}

// Builds a room whose unread count is lastSeq minus myLastReadSeq. The peer's id is the room's
// plus 100, so room 3 has peer 103 and a mix-up of the two ids would show. Without lastMessageAt
// the room has no last message at all, and so no time to sort by.
ChatRoom directRoom(qint64 id, const QString& peerName, qint64 lastSeq, qint64 myLastReadSeq,
                    std::optional<QDateTime> lastMessageAt = kNow.addSecs(-60)) {
    ChatRoom room;
    room.id = id;
    room.peer = ChatPeer{.id = id + 100, .displayName = peerName};
    room.lastSeq = lastSeq;
    room.myLastReadSeq = myLastReadSeq;
    if (lastMessageAt) {
        LastMessagePreview last;
        last.seq = lastSeq;
        last.senderId = id + 100;
        last.text = u"hello from "_s + peerName;
        last.createdAt = at(*lastMessageAt);
        room.lastMessage = last;
    }
    return room;
}

// An incoming call from user 7 to user 1 that ended as missed. The call's own id and its room's id
// are separate arguments because the item's key uses the first and the item's id the second.
DirectCallLogEntry missedCall(const QString& id, qint64 roomId, std::optional<QDateTime> createdAt,
                              std::optional<QString> callerName = u"Bo"_s, bool deleted = false) {
    DirectCallLogEntry entry;
    entry.call.id = id;
    entry.call.roomId = roomId;
    entry.call.callerId = 7;
    entry.call.calleeId = 1;
    entry.call.endReason = CallEndReason::missed;
    entry.call.createdAt = createdAt;
    entry.direction = CallDirection::incoming;
    entry.peer = CallPeer{7, callerName, std::nullopt, deleted};
    return entry;
}

// Only the number of users matters to the item; the ids just keep them distinct.
QList<User> requests(int count) {
    QList<User> users;
    for (int i = 0; i < count; ++i) {
        User user;
        user.id = 50 + i;
        users.append(user);
    }
    return users;
}

// Each test fills the shared inputs and then calls build, which reads them as they stand at that
// moment. Tests that leave the settings alone rely on the defaults letting all three kinds
// through.
class ActivityItemsTest : public ::testing::Test {
protected:
    QList<ActivityItem> build(const QList<ChatRoom>& rooms, bool withRepository = true) {
        // No repository is passed as nullopt, which is not the same as a repository with an empty
        // list of rooms.
        const std::optional<ActivityChats> chats =
            withRepository ? std::optional<ActivityChats>(ActivityChats{rooms, 1}) : std::nullopt;
        return buildActivityItems(inputs, texts, chats, at(kNow));
    }

    static QStringList keys(const QList<ActivityItem>& items) {
        QStringList out;
        for (const ActivityItem& item : items) {
            out << activityItemKey(item);
        }
        return out;
    }

    AppLocalizationsEn texts;
    ActivityInputs inputs;
};

// A case without a count expects no item. Two unread is 12 - 10; reading beyond the last message
// would give 12 - 14 = -2 and must hide the chat, not show a negative count. A mute end that can't
// be parsed counts as not muted, so the chat still shows.
TEST_F(ActivityItemsTest, AChatCountsItsUnreadMessagesUnlessReadOrMutedNow) {
    struct Case {
        const char* name;
        qint64 lastSeq;
        qint64 myLastReadSeq;
        std::optional<QString> mutedUntil;
        std::optional<qint64> count;
    };
    const QString future = kNow.addDays(1).toString(Qt::ISODate);
    const QString past = kNow.addDays(-1).toString(Qt::ISODate);
    const Case cases[] = {
        {"two unread", 12, 10, std::nullopt, 2},
        {"all read", 12, 12, std::nullopt, std::nullopt},
        {"read beyond the last", 12, 14, std::nullopt, std::nullopt},
        {"muted forever", 12, 10, u"forever"_s, std::nullopt},
        {"muted until tomorrow", 12, 10, future, std::nullopt},
        {"mute ended yesterday", 12, 10, past, 2},
        {"mute end unreadable", 12, 10, u"soon"_s, 2},
    };
    for (const Case& c : cases) {
        ChatRoom room = directRoom(3, u"Ann"_s, c.lastSeq, c.myLastReadSeq);
        room.mutedUntil = c.mutedUntil;
        const QList<ActivityItem> items = build({room});
        if (!c.count) {
            EXPECT_TRUE(items.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(items.size(), 1) << c.name;
        EXPECT_EQ(items[0].count, *c.count) << c.name;
    }
}

TEST_F(ActivityItemsTest, AChatItemCarriesTheRoomsTitlePreviewIdAndLastMessageTime) {
    const QList<ActivityItem> items = build({directRoom(3, u"Ann"_s, 5, 0, kNow.addSecs(-600))});
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, AppNotificationKind::unreadChats);
    EXPECT_EQ(items[0].title, u"Ann"_s);
    EXPECT_EQ(items[0].subtitle, u"hello from Ann"_s);
    EXPECT_EQ(items[0].id, 3);
    EXPECT_EQ(items[0].time, at(kNow.addSecs(-600)));
    EXPECT_EQ(activityItemKey(items[0]), u"chat-3"_s);
    EXPECT_TRUE(build({directRoom(3, u"Ann"_s, 5, 0)}, false).isEmpty()) << "no repository, no chats";
}

TEST_F(ActivityItemsTest, AMissedCallStaysSevenDaysToTheMicrosecond) {
    const QDateTime created = kNow.addDays(-3);
    inputs.missedCalls = {missedCall(u"c1"_s, 4, created)};
    const MissedCallReadState none;
    // The bound is inclusive: a call aged exactly 604,800,000,000 µs is still unread, and one
    // microsecond more drops it.
    EXPECT_TRUE(isUnreadMissedCall(none, inputs.missedCalls[0], Timestamp::fromMicros(at(created).micros() + kSevenDays)));
    EXPECT_FALSE(isUnreadMissedCall(none, inputs.missedCalls[0],
                                    Timestamp::fromMicros(at(created).micros() + kSevenDays + kOneMicro)));
    EXPECT_TRUE(isUnreadMissedCall(none, inputs.missedCalls[0], Timestamp::fromMicros(at(created).micros() - kOneMicro)))
        << "a call stamped ahead of the clock still shows";
    EXPECT_FALSE(isUnreadMissedCall(none, missedCall(u"c2"_s, 4, std::nullopt), at(kNow))) << "no creation time";
}

TEST_F(ActivityItemsTest, MarkingAllReadCoversCallsUpToThatMicrosecondAndSingleMarksTheirIds) {
    const QDateTime created = kNow.addSecs(-3600);
    const DirectCallLogEntry call = missedCall(u"c1"_s, 4, created);
    // The state holds the ids marked one by one, then the time of the last "all read". A call
    // created at that very time counts as read, so the comparison is inclusive here too.
    EXPECT_FALSE(isUnreadMissedCall({{}, at(created)}, call, at(kNow))) << "created exactly at the mark";
    EXPECT_TRUE(isUnreadMissedCall({{}, Timestamp::fromMicros(at(created).micros() - kOneMicro)}, call, at(kNow)))
        << "created 1 µs after the mark";
    // With no all-read time only the ids decide, and an id of another call has no effect.
    EXPECT_FALSE(isUnreadMissedCall({{u"c0"_s, u"c1"_s}, std::nullopt}, call, at(kNow)));
    EXPECT_TRUE(isUnreadMissedCall({{u"c0"_s}, std::nullopt}, call, at(kNow)));
}

TEST_F(ActivityItemsTest, AMissedCallIsTitledByItsCallerOrDeletedUser) {
    struct Case {
        std::optional<QString> name;
        bool deleted;
        QString title;
    };
    // A blank name counts as missing, but a real one keeps its spaces, so trimming serves the
    // check and not the title. The deleted flag wins over a name that is still there.
    const Case cases[] = {
        {u" Bo "_s, false, u" Bo "_s},
        {u"Bo"_s, true, u"Deleted user"_s},
        {u"   "_s, false, u"Deleted user"_s},
        {std::nullopt, false, u"Deleted user"_s},
    };
    for (const Case& c : cases) {
        inputs.missedCalls = {missedCall(u"c1"_s, 4, kNow.addSecs(-60), c.name, c.deleted)};
        const QList<ActivityItem> items = build({});
        ASSERT_EQ(items.size(), 1) << c.title.toStdString();
        EXPECT_EQ(items[0].title, c.title);
        EXPECT_EQ(items[0].subtitle, u"Missed call"_s);
        EXPECT_EQ(items[0].count, 1);
        EXPECT_EQ(items[0].id, 4) << "the call's room";
        EXPECT_EQ(activityItemKey(items[0]), u"call-c1"_s);
    }
    AppLocalizationsMn mongolian;
    inputs.missedCalls = {missedCall(u"c1"_s, 4, kNow.addSecs(-60), std::nullopt)};
    EXPECT_EQ(buildActivityItems(inputs, mongolian, std::nullopt, at(kNow))[0].title, u"Устгагдсан хэрэглэгч"_s);
}

TEST_F(ActivityItemsTest, ChatsAndCallsMergeNewestFirstWithRequestsLast) {
    // The times are chat 1 at 10:00, call X at 9:30, chat 2 at 9:00 and call Y at 8:00. Requests
    // carry no time and go to the end.
    const QDateTime ten = QDateTime(QDate(2026, 3, 10), QTime(10, 0), QTimeZone::utc());
    inputs.missedCalls = {missedCall(u"X"_s, 20, ten.addSecs(-30 * 60)), missedCall(u"Y"_s, 21, ten.addSecs(-2 * 3600))};
    inputs.friendRequests = requests(2);
    const QList<ChatRoom> rooms{directRoom(1, u"A"_s, 3, 0, ten), directRoom(2, u"B"_s, 3, 0, ten.addSecs(-3600))};
    EXPECT_EQ(keys(build(rooms)), (QStringList{u"chat-1"_s, u"call-X"_s, u"chat-2"_s, u"call-Y"_s, u"requests"_s}));

    inputs.friendRequests.clear();
    inputs.missedCalls = {missedCall(u"X"_s, 20, ten)};
    EXPECT_EQ(keys(build({directRoom(1, u"A"_s, 3, 0, ten)})), (QStringList{u"chat-1"_s, u"call-X"_s}))
        << "at equal times the chat comes first";

    inputs.missedCalls = {missedCall(u"X"_s, 20, ten.addSecs(60))};
    // Call X at 10:01 is newer than chat 2 at 10:00 and passes it, but has to wait behind the
    // untimed chat 1. The chats keep the order they were given in, so changing this merge into a
    // plain sort by time would break the case.
    EXPECT_EQ(keys(build({directRoom(1, u"A"_s, 3, 0, std::nullopt), directRoom(2, u"B"_s, 3, 0, ten)})),
              (QStringList{u"chat-1"_s, u"call-X"_s, u"chat-2"_s}))
        << "a chat without a time lets no call pass it";
}

TEST_F(ActivityItemsTest, EachSwitchTakesItsKindOut) {
    inputs.missedCalls = {missedCall(u"X"_s, 20, kNow.addSecs(-60))};
    inputs.friendRequests = requests(1);
    const QList<ChatRoom> rooms{directRoom(1, u"A"_s, 3, 0)};
    struct Case {
        // The three flags stand for chats, requests and calls in that order, which differs from
        // the order of the keys: {true, false, true} takes out the requests.
        NotificationSettings settings;
        QStringList keys;
    };
    const Case cases[] = {
        {{true, true, true}, {u"chat-1"_s, u"call-X"_s, u"requests"_s}},
        {{false, true, true}, {u"call-X"_s, u"requests"_s}},
        {{true, false, true}, {u"chat-1"_s, u"call-X"_s}},
        {{true, true, false}, {u"chat-1"_s, u"requests"_s}},
        {{false, false, false}, {}},
    };
    for (const Case& c : cases) {
        inputs.settings = c.settings;
        EXPECT_EQ(keys(build(rooms)), c.keys) << c.keys.join(u',').toStdString();
    }
}

TEST_F(ActivityItemsTest, TheRequestsItemCountsThemInBothLanguages) {
    AppLocalizationsMn mongolian;
    struct Case {
        int count;
        bool mongolian;
        QString title;
        QString subtitle;
    };
    const Case cases[] = {
        {1, false, u"Friend requests"_s, u"1 friend request"_s},
        {3, false, u"Friend requests"_s, u"3 friend requests"_s},
        {1, true, u"Найзын хүсэлтүүд"_s, u"1 найзын хүсэлт байна"_s},
        {3, true, u"Найзын хүсэлтүүд"_s, u"3 найзын хүсэлт байна"_s},
    };
    for (const Case& c : cases) {
        inputs.friendRequests = requests(c.count);
        // The two languages are different classes, so the conditional needs the cast to their
        // shared base to have one type.
        const QList<ActivityItem> items =
            buildActivityItems(inputs, c.mongolian ? static_cast<const AppLocalizations&>(mongolian) : texts, std::nullopt, at(kNow));
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].kind, AppNotificationKind::friendRequests);
        EXPECT_EQ(items[0].title, c.title);
        EXPECT_EQ(items[0].subtitle, c.subtitle);
        EXPECT_EQ(items[0].count, c.count);
        // This item stands for the whole group, so it points to no room or call and has no time.
        EXPECT_FALSE(items[0].id || items[0].time || items[0].call);
    }
    inputs.friendRequests.clear();
    EXPECT_TRUE(build({}).isEmpty()) << "no requests, no item";
}

TEST_F(ActivityItemsTest, TheBellCountsItemsNotMessages) {
    inputs.friendRequests = requests(4);
    // Two chats with five unread messages each and four requests give three items, not fourteen.
    EXPECT_EQ(build({directRoom(1, u"A"_s, 5, 0), directRoom(2, u"B"_s, 5, 0)}).size(), 3);
}

} // namespace
} // namespace ravolin::test
