/*
 * Drives the chats tab in a real window against a test backend and checks rows, filters, search,
 * badges, navigation and the live call mark. A typical test seeds the rooms, connects and syncs,
 * opens the window and then the tab; later changes come through the backend's sockets, the test
 * clock or real mouse and key events. What arrives asynchronously is polled with waitFor, while
 * settle follows direct input. Group call frames skip the socket and go straight to the notifier.
 * The last test needs no window, as it checks the geometry of the dashed ring alone.
 */
#include "chat_screen_fixture.h"

#include "core/ui/empty_state.h"
#include "core/ui/search_field.h"
#include "core/ui/themed_text.h"
#include "core/ui/unread_badge.h"
#include "features/calls/live_call_indicator.h"
#include "features/calls/live_group_calls.h"
#include "features/chat/ui/chats_tab_parts.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <numbers>

using namespace ravolin;
using namespace ravolin::test;

namespace {

class ChatsTabScreenTest : public ChatScreenFixture {
protected:
    // Bo's direct room (one message), Cy's (three unread) and the group Hikers (read).
    void seedRooms() {
        cy = backend.addUser(testbackend::NewUser{QStringLiteral("cy@example.test"), {}, QStringLiteral("Cy Dorj")});
        cyRoom = backend.chatRooms().directRoom(me.id, cy.id);
        group = backend.chatRooms().createGroup(QStringLiteral("Hikers"), me.id, {peer.id, cy.id});
        // The messages start an hour before the test clock's now, so none lies in the future.
        // Hikers gets its message at 0 s, Bo at 60 s and Cy at 121 to 123 s, which fixes the
        // newest-first order as Cy, Bo, Hikers.
        const QDateTime start = time->now().addSecs(-3600);
        backend.chatRooms().addMessage(group, me.id, QStringLiteral("Saturday?"), QStringLiteral("g1"), {}, start);
        backend.chatRooms().addMessage(directRoom, peer.id, QStringLiteral("See you"), QStringLiteral("b1"), {}, start.addSecs(60));
        for (int i = 1; i <= 3; ++i) {
            backend.chatRooms().addMessage(cyRoom, cy.id, QStringLiteral("Ping %1").arg(i), QStringLiteral("c%1").arg(i), {},
                                           start.addSecs(120 + i));
        }
    }

    ChatListTile* tile(ChatsTabScreen& tab, qint64 roomId) { return tab.list()->tileFor(roomId); }

    // Reads the model and not the widgets, so the result is the order of the rows after filter and
    // search, including rows scrolled out of view.
    QList<qint64> listedRooms(ChatsTabScreen& tab) {
        QList<qint64> ids;
        for (int row = 0; row < tab.model()->rowCount(); ++row) {
            ids << tab.model()->itemAt(row).room.id;
        }
        return ids;
    }

    // Goes through real key events. With the old text selected, the first key replaces it. An
    // empty text would send no key at all, so Backspace deletes the selection instead; a text of
    // spaces is not empty and is typed as it is.
    void search(ChatsTabScreen& tab, const QString& text) {
        QLineEdit* field = tab.searchField()->lineEdit();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        }
        settle();
    }

    // A group call frame as the chat socket brings it.
    void groupCallFrame(const QString& type, qint64 roomId, const QString& kind, const QString& state, int rev) {
        // The call id is derived from the room, so a ring and a later end for the same room speak
        // of the same call. The caller passes a higher rev for the later frame.
        const QJsonObject call{{QStringLiteral("id"), QStringLiteral("gcall-%1").arg(roomId)},
                               {QStringLiteral("roomId"), roomId},
                               {QStringLiteral("startedBy"), peer.id},
                               {QStringLiteral("kind"), kind},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("rev"), rev}};
        scope->container().read(liveGroupCallsProvider.notifier()).onCallFrame(
            QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("call"), call}});
        settle();
    }

    // These stay empty or 0 until seedRooms has run; Bo and his room are the fixture's own peer
    // and directRoom.
    testbackend::SeededUser cy;
    qint64 cyRoom = 0;
    qint64 group = 0;
};

} // namespace

TEST_F(ChatsTabScreenTest, ListsTheRoomsNewestFirstWithPreviewsBadgesAndTimes) {
    seedRooms();
    connectAndSync();
    openWindow();
    ChatsTabScreen& tab = *openChatsTab();
    EXPECT_EQ(listedRooms(tab), (QList<qint64>{cyRoom, directRoom, group}));

    ChatListTile* cyTile = tile(tab, cyRoom);
    ASSERT_NE(cyTile, nullptr);
    EXPECT_EQ(cyTile->objectName(), QStringLiteral("room-%1").arg(cyRoom));
    EXPECT_EQ(cyTile->titleLabel()->text(), QStringLiteral("Cy Dorj"));
    EXPECT_EQ(cyTile->subtitleLabel()->text(), QStringLiteral("Ping 3"));
    // Cy's last ping is 123 s after the start, so 11:02 matches a test clock that stands at about
    // noon.
    EXPECT_EQ(cyTile->timeLabel()->text(), QStringLiteral("11:02"));
    auto* badge = shown(QStringLiteral("unread-%1").arg(cyRoom));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(cyTile->badge()->count(), 3);
    EXPECT_EQ(shown(QStringLiteral("unread-%1").arg(group)), nullptr);
    // My own last message gets the prefix "You: ", and another member's in a group gets the name,
    // as "Bo: " below. In a direct room the other person's text stands alone, as "Ping 3" above.
    EXPECT_EQ(tile(tab, group)->subtitleLabel()->text(), QStringLiteral("You: Saturday?"));

    // A tap opens the room.
    QTest::mouseClick(cyTile, Qt::LeftButton);
    EXPECT_EQ(navigations.last(), QStringLiteral("go /home/chats/room?id=%1").arg(cyRoom));

    // A new message moves its room up and shows.
    backend.chatSockets().postMessage(group, peer.id, QStringLiteral("I'm in"));
    // The message comes in over the socket, so the order is polled. Hikers was last in the list,
    // so reaching the first place proves that the row moved.
    ASSERT_TRUE(waitFor([&] { return listedRooms(tab).first() == group; }));
    EXPECT_EQ(tile(tab, group)->subtitleLabel()->text(), QStringLiteral("Bo: I'm in"));
}

TEST_F(ChatsTabScreenTest, FiltersSearchQuickChatsAndMarkAllRead) {
    seedRooms();
    connectAndSync();
    openWindow();
    ChatsTabScreen& tab = *openChatsTab();
    auto* markAllRead = shown<QPushButton>(QStringLiteral("markAllRead"));
    ASSERT_NE(markAllRead, nullptr);
    EXPECT_TRUE(markAllRead->isEnabled());
    EXPECT_EQ(tab.quickChats()->shownRoomIds(), (QList<qint64>{cyRoom, directRoom, group}));
    EXPECT_NE(shown(QStringLiteral("quickChat-%1").arg(cyRoom)), nullptr);

    QTest::mouseClick(shown(QStringLiteral("chatsFilter-groups")), Qt::LeftButton);
    settle();
    // Only Hikers is a group; the two direct rooms drop out.
    EXPECT_EQ(listedRooms(tab), QList<qint64>{group});
    EXPECT_EQ(tab.filter(), ChatsFilter::groups);
    // The quick chats show only for all rooms and no search.
    EXPECT_EQ(shown(QStringLiteral("recentChatsSliver")), nullptr);

    QTest::mouseClick(shown(QStringLiteral("chatsFilter-unread")), Qt::LeftButton);
    settle();
    // Hikers is missing because its only message is mine, so it has nothing unread. The other two
    // keep their newest-first order under the filter.
    EXPECT_EQ(listedRooms(tab), (QList<qint64>{cyRoom, directRoom}));

    QTest::mouseClick(shown(QStringLiteral("chatsFilter-all")), Qt::LeftButton);
    // The extra spaces and the capitals must not matter: "  BO " still finds Bo's room. No settle
    // is needed after the click on the filter, since search settles at its end.
    search(tab, QStringLiteral("  BO "));
    EXPECT_EQ(listedRooms(tab), QList<qint64>{directRoom});
    EXPECT_EQ(shown(QStringLiteral("recentChatsSliver")), nullptr);
    // Spaces alone count as no search, so all three rooms and the quick chats come back.
    search(tab, QStringLiteral("   "));
    EXPECT_EQ(listedRooms(tab).size(), 3);
    EXPECT_NE(shown(QStringLiteral("recentChatsSliver")), nullptr);
    search(tab, QStringLiteral("nobody"));
    EXPECT_TRUE(listedRooms(tab).isEmpty());
    auto* noMatch = shown<EmptyState>(QStringLiteral("noChatMatch"));
    ASSERT_NE(noMatch, nullptr);
    EXPECT_EQ(noMatch->titleLabel()->text(), QStringLiteral("No chats found"));
    // Clears "nobody" before the next step. With it still typed no row would be listed, and the
    // check for a missing unread badge would pass even if nothing had been marked read.
    search(tab, QString());

    QTest::mouseClick(markAllRead, Qt::LeftButton);
    // The button is enabled only while something is unread, so its going disabled is the sign that
    // the request has taken effect.
    ASSERT_TRUE(waitFor([&] { return !markAllRead->isEnabled(); }));
    EXPECT_EQ(shown(QStringLiteral("unread-%1").arg(cyRoom)), nullptr);
    // With nothing unread, the unread filter finds nothing.
    QTest::mouseClick(shown(QStringLiteral("chatsFilter-unread")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(listedRooms(tab).isEmpty());
    EXPECT_NE(shown(QStringLiteral("noChatMatch")), nullptr);
}

TEST_F(ChatsTabScreenTest, MarkAllReadThatFailsSaysSo) {
    seedRooms();
    connectAndSync();
    openWindow();
    openChatsTab();
    // The fault has to be armed before the click, because it applies to the next request to that
    // path.
    backend.failNext(testbackend::Fault::failing(QStringLiteral("/v1/chats/read-all"), 500, QStringLiteral("INTERNAL")));
    QTest::mouseClick(shown(QStringLiteral("markAllRead")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !snacks->currentText().isEmpty(); }));
    EXPECT_EQ(snacks->currentTone(), SnackBarHost::Tone::error);
    // A failed request must leave the unread state alone, so Cy's badge is still there beside the
    // error message.
    EXPECT_NE(shown(QStringLiteral("unread-%1").arg(cyRoom)), nullptr);
}

TEST_F(ChatsTabScreenTest, TypingShowsInTheRoomsLine) {
    seedRooms();
    connectAndSync();
    openWindow();
    ChatsTabScreen& tab = *openChatsTab();
    backend.chatSockets().sendTyping(directRoom, peer.id);
    ASSERT_TRUE(waitFor([&] { return tile(tab, directRoom)->subtitleLabel()->text() == QStringLiteral("typing…"); }));
    // The typing line is told apart from a normal preview by its colour role as well as by its
    // text.
    EXPECT_EQ(tile(tab, directRoom)->subtitleLabel()->role(), PaletteRole::accent);
    // Moves the test clock, not real time. After 6 s without another typing event the line must
    // fall back to the last message.
    time->advance(std::chrono::seconds(6));
    ASSERT_TRUE(waitFor([&] { return tile(tab, directRoom)->subtitleLabel()->text() == QStringLiteral("See you"); }));
}

TEST_F(ChatsTabScreenTest, TheHeaderFollowsTheWindowWidth) {
    seedRooms();
    connectAndSync();
    // 1100 is the narrowest width with the wide header: at 1100 px findPeople shows, and at 1099
    // px chatsSearch takes its place. Testing both sides of the limit by one pixel catches a wrong
    // comparison.
    openWindow(Look{.size = {1100, 760}});
    openChatsTab();
    EXPECT_NE(shown(QStringLiteral("findPeople")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("chatsSearch")), nullptr);
    scope->resize(1099, 760);
    settle();
    EXPECT_EQ(shown(QStringLiteral("findPeople")), nullptr);
    ASSERT_NE(shown(QStringLiteral("chatsSearch")), nullptr);
    QTest::mouseClick(shown(QStringLiteral("chatsSearch")), Qt::LeftButton);
    EXPECT_EQ(navigations.last(), QStringLiteral("push /home/search"));
}

TEST_F(ChatsTabScreenTest, WithoutRoomsTheTabInvitesAndLeavesNoSearchBehind) {
    connectAndSync();
    openWindow();
    ChatsTabScreen& tab = *openChatsTab();
    EXPECT_TRUE(tab.isShowingEmptyPage());
    auto* empty = shown<EmptyState>(QStringLiteral("noChats"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleLabel()->text(), QStringLiteral("No chats yet"));

    // Rooms come, the user searches, then every room goes: the search is cleared.
    backend.chatSockets().postMessage(directRoom, peer.id, QStringLiteral("hi"));
    // One message in the direct room is enough to replace the empty page with the list.
    ASSERT_TRUE(waitFor([&] { return !tab.isShowingEmptyPage(); }));
    // The search text has to be in the field before the last room goes; otherwise the final check
    // would hold without any clearing.
    tab.searchField()->setText(QStringLiteral("bo"));
    runTask(store->hideRoom(directRoom));
    runTask(repository->refreshRooms());
    ASSERT_TRUE(waitFor([&] { return tab.isShowingEmptyPage(); }));
    settle();
    EXPECT_TRUE(tab.searchText().isEmpty());
}

TEST_F(ChatsTabScreenTest, TextsInMongolian) {
    seedRooms();
    connectAndSync();
    openWindow(Look{.mongolian = true});
    ChatsTabScreen& tab = *openChatsTab();
    EXPECT_EQ(shown<FilterChip>(QStringLiteral("chatsFilter-unread"))->text(), QStringLiteral("Уншаагүй"));
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("markAllRead"))->text(), QStringLiteral("Бүгдийг уншсан"));
    // Only the prefix is translated; the message itself stays as it was written.
    EXPECT_EQ(tile(tab, group)->subtitleLabel()->text(), QStringLiteral("Та: Saturday?"));
}

TEST_F(ChatsTabScreenTest, EscapeEmptiesTheSearchFirst) {
    seedRooms();
    connectAndSync();
    openWindow();
    ChatsTabScreen& tab = *openChatsTab();
    search(tab, QStringLiteral("bo"));
    // The search must have narrowed the list first, so that three rooms after Escape prove that it
    // was dropped.
    ASSERT_EQ(listedRooms(tab), QList<qint64>{directRoom});
    QTest::keyClick(tab.searchField()->lineEdit(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(tab.searchText().isEmpty());
    EXPECT_EQ(listedRooms(tab).size(), 3);
}

TEST_F(ChatsTabScreenTest, AGroupWithALiveCallCarriesTheMarkWhileTheCallLasts) {
    seedRooms();
    connectAndSync();
    openWindow();
    ChatsTabScreen& tab = *openChatsTab();
    const QString mark = QStringLiteral("liveCall-%1").arg(group);
    EXPECT_EQ(shown(mark), nullptr);

    groupCallFrame(QStringLiteral("call.group.ring"), group, QStringLiteral("VIDEO"), QStringLiteral("RINGING"), 1);
    auto* indicator = shown<LiveCallIndicator>(mark);
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator, tile(tab, group)->liveCall());
    EXPECT_EQ(indicator->accessibleName(), QStringLiteral("Group call on now"));
    // x and geometry are both relative to the parent widget, so the comparison means something
    // only while the mark and the title share one parent.
    EXPECT_GT(indicator->x(), tile(tab, group)->titleLabel()->geometry().right()) << "after the title";
    // Every tile has the mark as a widget, hidden without a call. isVisibleTo asks about the mark
    // relative to its tile, so the answer does not depend on whether the tile itself is on screen.
    EXPECT_EQ(tile(tab, directRoom)->liveCall()->isVisibleTo(tile(tab, directRoom)), false);

    // Same room and so same call id, with rev raised from 1 to 2, which makes this the newer state
    // of the call.
    groupCallFrame(QStringLiteral("call.group.ended"), group, QStringLiteral("VIDEO"), QStringLiteral("ENDED"), 2);
    EXPECT_EQ(shown(mark), nullptr);
}

TEST_F(ChatsTabScreenTest, GalleryOfTheLiveCallMark) {
    seedRooms();
    connectAndSync();
    // Takes four pictures, one for each pairing of theme and language; the dark Mongolian one is
    // named "chats-tab-live-call-dark-mn".
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            openWindow(Look{.mongolian = mongolian, .dark = dark});
            openChatsTab();
            groupCallFrame(QStringLiteral("call.group.ring"), group, QStringLiteral("VOICE"), QStringLiteral("RINGING"), 1);
            ASSERT_NE(shown(QStringLiteral("liveCall-%1").arg(group)), nullptr);
            screenshot(QStringLiteral("chats-tab-live-call-%1-%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                                        mongolian ? QStringLiteral("mn") : QStringLiteral("en")));
        }
    }
}

TEST_F(ChatsTabScreenTest, TheQuickChatsRowStartsWithTheNewGroupButton) {
    seedRooms();
    connectAndSync();
    for (const bool mongolian : {false, true}) {
        SCOPED_TRACE(mongolian ? "mn" : "en");
        // The whole list is compared at the end of the round, so an entry left from the round
        // before would fail it.
        navigations.clear();
        openWindow(Look{.mongolian = mongolian});
        ChatsTabScreen& tab = *openChatsTab();
        auto* button = shown<QuickNewGroupButton>(QStringLiteral("quickNew"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button, tab.quickChats()->newGroupButton());
        EXPECT_EQ(button->label()->text(), mongolian ? QStringLiteral("Групп") : QStringLiteral("Group"));
        EXPECT_EQ(button->accessibleName(), mongolian ? QStringLiteral("Шинэ групп") : QStringLiteral("New group"));
        ASSERT_NE(button->findChild<DashedRingPainter*>(QStringLiteral("quickNewRing")), nullptr);

        // First in the row: left of every room, whatever the rooms are.
        for (const qint64 roomId : tab.quickChats()->shownRoomIds()) {
            QWidget* item = shown(QStringLiteral("quickChat-%1").arg(roomId));
            ASSERT_NE(item, nullptr);
            // Both corners are mapped to the row widget, because x values taken from different
            // parents could not be compared.
            EXPECT_LT(button->mapTo(tab.quickChats(), QPoint()).x(), item->mapTo(tab.quickChats(), QPoint()).x()) << roomId;
        }

        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
        EXPECT_EQ(navigations, QStringList{QStringLiteral("go /home/chats/new-group")});
        // Drops this round's scope and lets pending events run before the next round opens its own
        // window.
        scope.reset();
        settle();
    }
}

TEST(DashedRing, WholeDashesOfFivePxWithGapsOfFourGoRoundFromAngleZero) {
    struct Case {
        QSizeF box;
        qreal diameter;
        int dashes;
    };
    // The new group button's 43 px circle: 41.5 px across, 130.4 px round, 14 whole periods.
    const Case cases[] = {{QSizeF(43, 43), 41.5, 14}, {QSizeF(60, 43), 41.5, 14}, {QSizeF(4, 4), 2.5, 0}, {QSizeF(0, 0), 0, 0}};
    // The diameter is the shorter side less 1.5 px, and never below 0, so the 60 by 43 box gives
    // the same ring as the square one. A dash and its gap take 9 px: 130.4 / 9 is 14.5, so 14
    // dashes fit. The 4 px box has a circle 7.9 px round, too short for even one period.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.width());
        const DashedRing ring = dashedRingIn(c.box);
        EXPECT_DOUBLE_EQ(ring.diameter, c.diameter);
        ASSERT_EQ(ring.dashes.size(), c.dashes);
        // Without dashes there is no first element to read, and a diameter of 0 would make the
        // division below meaningless.
        if (c.dashes == 0) {
            continue;
        }
        // For 41.5 px this is about 2.76 degrees per px: a dash spans 13.8 degrees and the second
        // one starts at 24.9. The 14th starts at 323.1 and ends at 336.9, which leaves about 23
        // degrees empty.
        const qreal degreesPerPx = 360 / (std::numbers::pi * c.diameter);
        EXPECT_DOUBLE_EQ(ring.dashes.first().startDegrees, 0);
        EXPECT_NEAR(ring.dashes.first().spanDegrees, 5 * degreesPerPx, 1e-9);
        EXPECT_NEAR(ring.dashes[1].startDegrees, 9 * degreesPerPx, 1e-9);
        // The last dash ends before the first begins again: the rest of the circle stays empty.
        EXPECT_LT(ring.dashes.last().startDegrees + ring.dashes.last().spanDegrees, 360);
    }
}
