/*
 * Takes two people from strangers to friends, through a chat, a block and an unblock, using the
 * pages of two running apps. The fixture seeds both accounts and signs them in, so the test body
 * begins with two live sessions on one backend. Steps go through one app's widgets, and the
 * fixture's waitFor then keeps both apps running until the effect shows in either. Several steps
 * are also checked in the backend's own data. The steps build on each other and can't be
 * reordered.
 */
#include "app/router/app_router.h"
#include "core/ui/themed_text.h"
#include "e2e/app_under_test.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/chat_room_screen.h"
#include "features/chat/ui/composer_field.h"
#include "features/people/ui/user_profile_screen.h"
#include "people/people_area.h"
#include "support/wait_until.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// Shared by the seeding in the constructor and by signIn.
const QString kPassword = u"harbour7light"_s;

// Two people, each in an app of their own with their own chat folders, session and chat
// socket, on one backend and one fake time.
class PeopleEndToEnd : public ::testing::Test {
protected:
    // The accounts have to exist before anyone signs in, and the backend has to run before both.
    // The two users start with no tie between them.
    PeopleEndToEnd() {
        backend.start();
        ann = backend.addSignInUser({u"ann@example.test"_s, kPassword, u"Ann"_s});
        bo = backend.addSignInUser({u"bo@example.test"_s, kPassword, u"Bo"_s});
        annApp = signIn(ann);
        boApp = signIn(bo);
    }

    // Returns the app even if signing in failed; the failure is recorded by the EXPECT, since an
    // ASSERT can't be used where a value is returned.
    std::unique_ptr<AppUnderTest> signIn(const testbackend::SeededUser& user) {
        AppUnderTest::Options options;
        options.sharedBackend = &backend;
        options.sharedTime = time;
        options.ownChatFolders = true;
        auto app = std::make_unique<AppUnderTest>(std::move(options));
        EXPECT_TRUE(app->signIn(user.email, kPassword));
        return app;
    }

    // Runs both apps until condition holds.
    bool waitFor(const std::function<bool()>& condition) {
        // Settles both apps before each look at the condition, because what one app does may need
        // the other to handle its events before anything shows.
        return waitUntil([&] {
            annApp->settle();
            boApp->settle();
            return condition();
        });
    }

    // Finds the entry by object name and triggers its action directly, so no popup has to be
    // opened and the menu's language doesn't matter.
    static void chooseFromProfileMenu(AppUnderTest& app, const QString& value) {
        auto* profile = app.shown<UserProfileScreen>(u"UserProfileScreen"_s);
        ASSERT_NE(profile, nullptr);
        for (QAction* action : profile->findChild<QMenu*>()->actions()) {
            if (action->objectName() == value) {
                action->trigger();
                app.settle();
                // Leaves at the first match, so the failure below is reached only when no entry
                // has this name.
                return;
            }
        }
        FAIL() << "no menu entry " << value.toStdString();
    }

    // Writes text in the open room, once it can be written in, and sends it.
    void write(AppUnderTest& app, const QString& text) {
        // The message field is missing while the room loads or is blocked, so its presence is the
        // sign that writing is possible.
        ASSERT_TRUE(waitFor([&] { return shows(app, u"messageField"_s); }));
        auto* room = app.shown<ChatRoomScreen>(u"ChatRoomScreen"_s);
        ASSERT_NE(room, nullptr);
        // The text goes in as key presses to the editor, as from a keyboard, which limits it to
        // Latin letters.
        room->composer()->editor()->setFocus();
        QTest::keyClicks(room->composer()->editor(), text);
        app.settle();
        ASSERT_TRUE(app.click(u"send"_s));
    }

    // Sender, text and status must all match on the same message. By default only a message with
    // status sent counts, so one still waiting or refused in the sender's own room isn't taken for
    // a delivered one.
    static bool roomHas(AppUnderTest& app, qint64 senderId, const QString& text, MessageStatus status = MessageStatus::sent) {
        auto* room = app.shown<ChatRoomScreen>(u"ChatRoomScreen"_s);
        // Also false when no room is open, so a check that a message is absent means something
        // only while the room is on screen.
        if (!room) {
            return false;
        }
        return std::any_of(room->messages().begin(), room->messages().end(), [&](const ChatMessage& message) {
            return message.senderId == senderId && message.text == text && message.status == status;
        });
    }

    static bool shows(AppUnderTest& app, const QString& key) { return app.shown(key) != nullptr; }

    // Declared before backend, which copies it during its own initialisation.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    testbackend::SeededUser ann;
    testbackend::SeededUser bo;
    // The apps come last so that they are destroyed first, while the backend they were given a
    // pointer to still exists.
    std::unique_ptr<AppUnderTest> annApp;
    std::unique_ptr<AppUnderTest> boApp;
};

} // namespace

// Alternates between the two apps: one acts, then the other, or the backend, is checked for the
// result before the next step.
TEST_F(PeopleEndToEnd, FindBefriendMessageBlockAndUnblock) {
    const QString annRow = u"person-"_s + QString::number(ann.id);
    const QString boRow = u"person-"_s + QString::number(bo.id);

    // Ann finds Bo by e-mail and asks for friendship.
    annApp->router().go(u"/home/chats/find"_s);
    annApp->settle();
    annApp->type(u"personSearch"_s, u"bo@example.test"_s);
    ASSERT_TRUE(annApp->click(u"search"_s));
    ASSERT_TRUE(annApp->waitForLocation(u"/home/chats/find/profile"_s));
    ASSERT_TRUE(waitFor([&] { return shows(*annApp, u"addFriend"_s); }));
    EXPECT_EQ(annApp->shown<ThemedText>(u"profileName"_s)->text(), u"Bo"_s);
    ASSERT_TRUE(annApp->click(u"addFriend"_s));
    ASSERT_TRUE(waitFor([&] { return shows(*annApp, u"requestSent"_s); }));
    EXPECT_EQ(annApp->shown<QPushButton>(u"requestSent"_s)->text(), u"Request sent"_s);
    // The label shows what Ann's app believes; this asks the backend whether the request really
    // arrived.
    EXPECT_TRUE(backend.people().hasRequest(ann.id, bo.id));

    // Bo accepts on Received.
    boApp->router().go(u"/home/me/requests"_s);
    ASSERT_TRUE(waitFor([&] { return shows(*boApp, u"accept-"_s + QString::number(ann.id)); }));
    ASSERT_TRUE(boApp->click(u"accept-"_s + QString::number(ann.id)));
    // Bo's row for Ann leaving the page is the sign that accepting has finished, so the backend is
    // asked only after it.
    ASSERT_TRUE(waitFor([&] { return !shows(*boApp, annRow); }));
    EXPECT_TRUE(backend.people().areFriends(ann.id, bo.id));

    // Each lists the other among the friends; Ann's profile of Bo says "Friends".
    boApp->router().go(u"/home/me/friends"_s);
    annApp->router().go(u"/home/me/friends"_s);
    ASSERT_TRUE(waitFor([&] { return shows(*boApp, annRow) && shows(*annApp, boRow); }));
    annApp->router().go(u"/home/chats/user?id="_s + QString::number(bo.id));
    ASSERT_TRUE(waitFor([&] { return shows(*annApp, u"friendsButton"_s); }));
    // Between friends the button only states the fact, so it is there but can't be pressed.
    EXPECT_FALSE(annApp->shown<QPushButton>(u"friendsButton"_s)->isEnabled());

    // Ann writes to Bo from the profile; Bo answers in the room.
    ASSERT_TRUE(annApp->click(u"writeMessage"_s));
    ASSERT_TRUE(waitFor([&] { return annApp->location().startsWith(u"/home/chats/room?id="_s); }));
    // Kept for later: the same address opens the room in Bo's app too, and Ann returns to it
    // twice.
    const QString roomLocation = annApp->location();
    // The part after "=" is the id: "/home/chats/room?id=7" gives 7.
    const qint64 roomId = roomLocation.section(u'=', 1).toLongLong();
    ASSERT_TRUE(waitFor([&] { return annApp->shown<ChatRoomScreen>(u"ChatRoomScreen"_s) != nullptr; }));
    write(*annApp, u"Hi Bo, found you!"_s);
    boApp->router().go(roomLocation);
    ASSERT_TRUE(waitFor([&] { return roomHas(*boApp, ann.id, u"Hi Bo, found you!"_s); }));
    write(*boApp, u"Hello Ann"_s);
    ASSERT_TRUE(waitFor([&] { return roomHas(*annApp, bo.id, u"Hello Ann"_s); }));

    // Ann blocks Bo on the profile.
    annApp->router().go(u"/home/chats/user?id="_s + QString::number(bo.id) + u"&chatRoomId="_s + QString::number(roomId));
    ASSERT_TRUE(waitFor([&] { return shows(*annApp, u"writeMessage"_s); }));
    chooseFromProfileMenu(*annApp, u"block"_s);
    ASSERT_TRUE(waitFor([&] { return shows(*annApp, u"confirmBlock"_s); }));
    ASSERT_TRUE(annApp->click(u"confirmBlock"_s));
    // Both buttons must go: blocking ends writing from the profile and takes the friendship off
    // it.
    ASSERT_TRUE(waitFor([&] { return !shows(*annApp, u"writeMessage"_s) && !shows(*annApp, u"friendsButton"_s); }));
    EXPECT_TRUE(backend.people().isBlocked(ann.id, bo.id));

    // Ann's room says so; Bo's next message is refused and his room says why.
    annApp->router().go(roomLocation);
    ASSERT_TRUE(waitFor([&] { return shows(*annApp, u"blockedByMe"_s); }));
    EXPECT_EQ(annApp->shown<ThemedText>(u"blockedByMe"_s)->text(), u"You blocked this person"_s);
    // The send queue keeps its spacing between two messages.
    time->advance(std::chrono::seconds(1));
    write(*boApp, u"Are you there?"_s);
    // Bo's app isn't told of the block by the test; it shows this bar after his attempt to send.
    ASSERT_TRUE(waitFor([&] { return shows(*boApp, u"blockedByThem"_s); }));
    EXPECT_EQ(boApp->shown<ThemedText>(u"blockedByThem"_s)->text(), u"You can't message this person"_s);
    // Ann's app still has the room open, and Bo's refusal has already come back, so a missing
    // message here isn't just a late one.
    EXPECT_FALSE(roomHas(*annApp, bo.id, u"Are you there?"_s));

    // Ann's blocked people list Bo.
    annApp->router().go(u"/home/me/blocked"_s);
    ASSERT_TRUE(waitFor([&] { return shows(*annApp, u"blocked-"_s + QString::number(bo.id)); }));

    // Ann unblocks from the room's bar, and the composer comes back.
    annApp->router().go(roomLocation);
    ASSERT_TRUE(waitFor([&] { return shows(*annApp, u"unblockBar"_s); }));
    ASSERT_TRUE(annApp->click(u"unblockBar"_s));
    // The field coming back and the note going are awaited together, so a half-updated room
    // doesn't pass.
    ASSERT_TRUE(waitFor([&] { return shows(*annApp, u"messageField"_s) && !shows(*annApp, u"blockedByMe"_s); }));
    EXPECT_FALSE(backend.people().isBlocked(ann.id, bo.id));
}
