/*
 * Checks the shared photos a profile shows for the chat room it was opened from, and its button
 * for writing a message. Photos are sent through the repository to the test backend, and the
 * profile reads them from that same repository because the overrides put it into the window's
 * container. connectAndSync() comes first in each test, before the room is used. The tests then
 * wait on what the page shows, since the items arrive first and the page is rebuilt after them.
 */
#include "core/ui/form_error_text.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "features/chat/chat_repository_fixture.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/people/people_fixture.h"
#include "features/people/people_window.h"
#include "features/people/ui/user_profile_screen.h"
#include "people/people_area.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// The profile of the peer of my direct room, over my real chat repository: a store in a
// SQLite file, the chat socket and the uploads of the test backend.
class ProfileSharedMediaTest : public ChatRepositoryFixture {
protected:
    std::vector<Override> profileOverrides() {
        SignedIn session;
        session.account.id = me.id;
        // Client, repository and time are those of the fixture, so a message sent by a test
        // reaches the page without a second store. One time object serves as both clock and timer
        // factory; each cast picks the interface its provider asks for.
        return {apiClientProvider.overrideWithValue(client),
                chatRepositoryProvider.overrideWithValue(repository),
                clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
                timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)),
                sessionControllerProvider.overrideWith([session] { return std::make_unique<FixedSession>(session); })};
    }

    // The profile is always that of the peer; roomId only says from which room it was opened, the
    // direct one or a group.
    UserProfileScreen* open(PeopleWindow& window, qint64 roomId) {
        auto* screen = new UserProfileScreen({.userId = peer.id, .chatRoomId = roomId}, window.root());
        window.add(screen);
        return screen;
    }

    // Sends a message with photos of these names from me into the room and waits until the
    // server has it.
    void sendPhotos(qint64 roomId, const QStringList& names) {
        QList<PreparedAttachment> photos;
        for (const QString& name : names) {
            photos << preparedPhoto(name, 100);
        }
        // Taken before sending, so the wait can ask for exactly one more message, however many
        // photos it carries. The queue must be empty too, as the return of sendMessage alone does
        // not show that the server has the message.
        const qsizetype before = backend.chatRooms().allMessages(roomId).size();
        runTask(repository->sendMessage(roomId, {}, photos));
        ASSERT_TRUE(waitFor([&] { return pending().isEmpty() && backend.chatRooms().allMessages(roomId).size() == before + 1; }));
        // The send queue's spacing before the next one.
        time->advance(std::chrono::seconds(1));
        // With the time moved on, the queue comes to rest before the next call. An ASSERT that
        // fails above leaves only this helper, not the test that called it.
        settleQueue();
    }

    static QStringList mediaNames(const UserProfileScreen* screen) {
        QStringList names;
        for (const ProfileSharedMedia& item : screen->sharedMedia()) {
            // An item without a name gives an empty string and is not skipped, so the list keeps
            // the length and order of the shared media.
            names << item.second.name.value_or(QString());
        }
        return names;
    }
};

} // namespace

TEST_F(ProfileSharedMediaTest, TheDirectRoomsPhotosShowNewestMessageFirstAndFollowNewOnes) {
    connectAndSync();
    // The message with a is older than the one with b and c. Newest message first, but with the
    // order inside a message kept, gives b, c, a; reversing all photos would give c, b, a.
    sendPhotos(directRoom, {u"a"_s});
    sendPhotos(directRoom, {u"b"_s, u"c"_s});
    PeopleWindow window(profileOverrides(), time);
    UserProfileScreen* screen = open(window, directRoom);
    // The items, then the page's rebuild that shows them.
    ASSERT_TRUE(window.waitFor([&] { return screen->sharedMedia().size() == 3 && window.shows(u"sharedMedia"_s); }));
    // Each message's photos in their order, the newest message first.
    EXPECT_EQ(mediaNames(screen), (QStringList{u"b.jpg"_s, u"c.jpg"_s, u"a.jpg"_s}));
    EXPECT_TRUE(window.shows(u"sharedMedia"_s));
    EXPECT_EQ(window.find<ThemedText>(u"sharedCount"_s)->text(), u"3"_s);

    sendPhotos(directRoom, {u"d"_s});
    // The count on the page changes with the rebuild after the new item, so the wait asks for both
    // before the order is checked.
    ASSERT_TRUE(window.waitFor([&] {
        return screen->sharedMedia().size() == 4 && window.find<ThemedText>(u"sharedCount"_s)->text() == u"4"_s;
    }));
    EXPECT_EQ(mediaNames(screen).front(), u"d.jpg"_s);
    EXPECT_EQ(window.find<ThemedText>(u"sharedCount"_s)->text(), u"4"_s);
}

TEST_F(ProfileSharedMediaTest, OpenedFromAGroupItShowsNoSharedMedia) {
    connectAndSync();
    const qint64 group = runTask(repository->createGroup(u"Hikers"_s, {peer.id}, std::nullopt, CancelToken())).id;
    settleQueue();
    sendPhotos(group, {u"summit"_s});
    PeopleWindow window(profileOverrides(), time);
    UserProfileScreen* screen = open(window, group);
    // The button shows that the page has loaded. Without this wait the checks below would pass
    // simply because nothing was there yet.
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"writeMessage"_s); }));
    window.settle();
    EXPECT_TRUE(screen->sharedMedia().isEmpty());
    EXPECT_FALSE(window.shows(u"sharedMediaHeader"_s));
    EXPECT_FALSE(window.shows(u"sharedMedia"_s));
}

TEST_F(ProfileSharedMediaTest, SendAMessageToSomeoneWhoIsGoneSaysSo) {
    connectAndSync();
    PeopleWindow window(profileOverrides(), time);
    UserProfileScreen* screen = open(window, directRoom);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"writeMessage"_s); }));
    // The account goes only after the page has loaded, so the button is still there to tap and it
    // is the action that fails. Afterwards the guard must be free again and no room may have been
    // opened.
    backend.accounts().deleteAccount(peer.id);
    window.tap(u"writeMessage"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"profileActionError"_s); }));
    EXPECT_EQ(window.find<FormErrorText>(u"profileActionError"_s)->text(), u"This person deleted their account"_s);
    EXPECT_FALSE(screen->guard().busy());
    EXPECT_TRUE(window.navigations.isEmpty());
}
