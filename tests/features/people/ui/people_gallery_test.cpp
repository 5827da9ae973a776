/*
 * Takes a screenshot of the people screens in every look, after waiting until the state to be
 * pictured is really in sight. The fixtures fill the backend once per test, and each picture gets
 * a new window, so what one window has loaded is not carried into the next. Changes to the backend
 * or to the shared address book do carry over between passes of a loop, so a test that makes them
 * has to set or restore them for each look. Failed waits and unreadable pictures are recorded
 * without stopping, so the remaining pictures are still taken.
 */
#include "core/ui/page_visibility.h"
#include "core/ui/search_field.h"
#include "features/chat/chat_repository_fixture.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/device_capabilities.h"
#include "features/people/address_book.h"
#include "features/people/fake_address_book.h"
#include "features/people/people_api.h"
#include "features/people/people_fixture.h"
#include "features/people/people_window.h"
#include "features/people/ui/contacts_match_screen.h"
#include "features/people/ui/find_people_screen.h"
#include "features/people/ui/friend_requests_screen.h"
#include "features/people/ui/friends_screen.h"
#include "features/people/ui/search_screen.h"
#include "features/people/ui/user_profile_screen.h"
#include "people/people_area.h"
#include "posts/posts_area.h"
#include "support/wait_until.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// Each look: light and dark, English and Mongolian.
QList<PeopleLook> looks(QSize size = {420, 760}) {
    QList<PeopleLook> all;
    // Darkness is the outer loop, which gives four looks in a fixed order: light English, light
    // Mongolian, dark English, dark Mongolian.
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            all << PeopleLook{.mongolian = mongolian, .dark = dark, .size = size};
        }
    }
    return all;
}

void save(PeopleWindow& window, const QString& name) {
    // The file is read back from the returned path, because a QImage that cannot be loaded is
    // null; this catches a picture that was not written as well as one that is broken.
    const QString path = window.screenshot(name);
    EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
}

// Every people screen in each look: light and dark, English and Mongolian.
class PeopleGalleryTest : public PeopleFixture {
protected:
    PeopleGalleryTest() {
        backend.accounts().updateProfile(bo.id, QJsonObject{{u"bio"_s, u"Trail runner and tea drinker."_s}});
        backend.posts().addPost(testbackend::NewPost{bo.id, u"Morning run by the river"_s});
        dee = backend.addUser(testbackend::NewUser{u"dee@example.test"_s, {}, u"Dee Dorj"_s}).id;
        backend.people().setPhone(dee, u"+97650000001"_s, false);
        // Cy has a request from me before any test body runs; the sent tab relies on it.
        backend.people().requestFriendship(me.id, cy.id);
    }

    // The backend gives out the id when the user is added, so it is known only after the
    // constructor has run.
    qint64 dee = 0;
};

// The profiles over my real chat repository, so that they offer "Send a message" and a
// friend's shows the photos of our direct room: Bo a friend with a bio and a post, Cy
// asked by me, Dee blocked by me.
class ProfileGalleryTest : public ChatRepositoryFixture {
protected:
    ProfileGalleryTest() {
        backend.people().befriend(me.id, peer.id);
        backend.accounts().updateProfile(peer.id, QJsonObject{{u"bio"_s, u"Trail runner and tea drinker."_s}});
        backend.posts().addPost(testbackend::NewPost{peer.id, u"Morning run by the river"_s});
        cy = backend.addUser(testbackend::NewUser{u"cy@example.test"_s, {}, u"Cy"_s}).id;
        backend.people().requestFriendship(me.id, cy);
        dee = backend.addUser(testbackend::NewUser{u"dee@example.test"_s, {}, u"Dee Dorj"_s}).id;
        backend.people().block(me.id, dee);
        // The repository is connected and synced before it sends; the photos below go through it
        // and not straight into the backend.
        connectAndSync();
        runTask(repository->sendMessage(directRoom, {}, {preparedPhoto(u"river"_s, 100), preparedPhoto(u"tea"_s, 100)}));
        // Sending is finished only when nothing is pending and the backend holds a message of the
        // room. A window opened sooner could find no photos to show. A fatal assertion cannot be
        // used in a constructor, so a timeout here is recorded and the test body still runs.
        EXPECT_TRUE(waitFor([&] { return pending().isEmpty() && !backend.chatRooms().allMessages(directRoom).isEmpty(); }));
    }

    std::vector<Override> profileOverrides() {
        SignedIn session;
        session.account.id = me.id;
        session.account.displayName = u"Me"_s;
        // One time object serves as both clock and timer factory, so the two cannot drift apart.
        // The repository is the one that sent the photos, which lets the profile of Bo find them.
        return {apiClientProvider.overrideWithValue(client),
                chatRepositoryProvider.overrideWithValue(repository),
                clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
                timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)),
                sessionControllerProvider.overrideWith([session] { return std::make_unique<FixedSession>(session); })};
    }

    qint64 cy = 0;
    qint64 dee = 0;
};

} // namespace

// Each look gives six pictures: my own profile, a friend's on three tabs, one with a request sent
// and a blocked one. With four looks that makes 24.
TEST_F(ProfileGalleryTest, Profiles) {
    for (const PeopleLook& look : looks()) {
        {
            // The inner block closes this window before the next one for the same look is opened.
            PeopleWindow window(profileOverrides(), time, look);
            window.add(new UserProfileScreen({.userId = me.id, .initialTab = ProfileTab::about}, window.root()));
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"aboutEmail"_s); }));
            save(window, look.name(u"people-profile-own"_s));
        }
        for (const ProfileTab tab : {ProfileTab::posts, ProfileTab::media, ProfileTab::about}) {
            PeopleWindow window(profileOverrides(), time, look);
            window.add(new UserProfileScreen({.userId = peer.id, .chatRoomId = directRoom, .initialTab = tab}, window.root()));
            // The friend button and the shared photos are both waited for on each of the three
            // tabs, so the picture cannot be taken with only one of them there.
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"friendsButton"_s) && window.shows(u"sharedMedia"_s); }));
            save(window, look.name(u"people-profile-friend-"_s + nameOf(tab)));
        }
        {
            PeopleWindow window(profileOverrides(), time, look);
            window.add(new UserProfileScreen({.userId = cy}, window.root()));
            // This profile has no room passed in, yet writing must be offered while the friend
            // request is still open.
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"requestSent"_s) && window.shows(u"writeMessage"_s); }));
            save(window, look.name(u"people-profile-request-sent"_s));
        }
        PeopleWindow window(profileOverrides(), time, look);
        window.add(new UserProfileScreen({.userId = dee}, window.root()));
        // The missing add button proves nothing alone, since a window that has not loaded lacks it
        // too. The menu is what shows that the profile is there.
        EXPECT_TRUE(window.waitFor([&] { return window.shows(u"profileMenu"_s) && !window.shows(u"addFriend"_s); }));
        save(window, look.name(u"people-profile-blocked"_s));
    }
}

TEST_F(PeopleGalleryTest, FriendsAndRequests) {
    // This gives the received tab a row; the request from the fixture goes the other way, from me
    // to Cy.
    backend.people().requestFriendship(dee, me.id);
    for (const PeopleLook& look : looks()) {
        {
            PeopleWindow window(overrides(), time, look);
            window.add(new FriendsScreen(window.root()));
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"person-"_s + QString::number(bo.id)); }));
            save(window, look.name(u"people-friends"_s));
        }
        PeopleWindow window(overrides(), time, look);
        auto* requests = new FriendRequestsScreen(window.root());
        window.add(requests);
        EXPECT_TRUE(window.waitFor([&] { return window.shows(u"accept-"_s + QString::number(dee)); }));
        save(window, look.name(u"people-requests-received"_s));
        // The request to Cy is withdrawn by a direct call, of which the open window learns
        // nothing. The sent list is therefore invalidated before its tab is shown, or a list
        // loaded earlier could still hold Cy.
        runTask(UsersApi(client).deleteFriendRequest(cy.id));
        window.container().invalidate(friendRequestsProvider(false));
        requests->showTab(false);
        EXPECT_TRUE(window.waitFor([&] { return window.shows(u"noRequests"_s); }));
        save(window, look.name(u"people-requests-sent-empty"_s));
        // Restores what the fixture set up, so that the next look again has a request to withdraw.
        backend.people().requestFriendship(me.id, cy.id);
    }
}

TEST_F(PeopleGalleryTest, FindPeopleWithAnErrorLine) {
    for (const PeopleLook& look : looks()) {
        // As on the desktop, which matches no contacts.
        PeopleWindow window(
            overrides({signedInAsMe(), deviceCapabilitiesProvider.overrideWithValue(DeviceCapabilities{false, false, false, false})}), time,
            look);
        window.add(new FindPeopleScreen(window.root()));
        // No user has this address, so the search ends in the error line and not in a person.
        window.find<QLineEdit>(u"personSearch"_s)->setText(u"nobody@example.test"_s);
        window.tap(u"search"_s);
        EXPECT_TRUE(window.waitFor([&] { return window.shows(u"findError"_s); }));
        save(window, look.name(u"people-find-error"_s));
    }
}

TEST_F(PeopleGalleryTest, SearchWideAndNarrowWithResultsAndEmpty) {
    // Two sizes, four looks and two states make 16 pictures; the form is part of the name, so the
    // narrow ones do not overwrite the wide ones.
    for (const bool wide : {true, false}) {
        for (const PeopleLook& look : looks(wide ? QSize(1280, 800) : QSize(420, 760))) {
            PeopleWindow window(overrides({signedInAsMe()}), time, look);
            auto* search = new SearchScreen(window.root());
            window.add(search);
            QLineEdit* field = window.find<SearchField>(u"globalSearchField"_s)->lineEdit();
            // Key events go through the field as typing does, one character at a time, unlike the
            // setText used for the find screen.
            QTest::keyClicks(field, u"bo"_s);
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"searchResults"_s) && window.shows(u"searchPerson-"_s + QString::number(bo.id)); }));
            const QString form = wide ? u"wide"_s : u"narrow"_s;
            save(window, look.name(u"people-search-"_s + form + u"-results"_s));
            // With the old text selected, the first key replaces it. Without this the field would
            // read "bono such thing".
            field->selectAll();
            QTest::keyClicks(field, u"no such thing"_s);
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"searchEmpty"_s); }));
            save(window, look.name(u"people-search-"_s + form + u"-empty"_s));
        }
    }
}

TEST_F(PeopleGalleryTest, ContactsIntroResultsWithNotesAndDenied) {
    // The same book is handed to every window, so setting its access before a window is made
    // decides which outcome that window gets.
    auto book = std::make_shared<FakeAddressBook>();
    book->contacts = {AddressBookContact{u"Dee (work)"_s, {u"50000001"_s}}, AddressBookContact{u"Bo"_s, {u"50000002"_s}}};
    backend.people().setPhone(bo.id, u"+97650000002"_s);
    for (const PeopleLook& look : looks()) {
        const auto open = [&](PeopleWindow& window) {
            (new PageVisibility(window.root()))->setShown(true);
            window.add(new ContactsMatchScreen(window.root()));
        };
        {
            book->access = ContactsAccess::limited;
            PeopleWindow window(overrides({addressBookProvider.overrideWithValue(std::static_pointer_cast<AddressBook>(book))}), time, look);
            open(window);
            // The intro comes first whatever the access is; the outcome appears only after the tap
            // on continue.
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"contactsContinue"_s); }));
            save(window, look.name(u"people-contacts-intro"_s));
            window.tap(u"contactsContinue"_s);
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"contactsLimited"_s); }));
            save(window, look.name(u"people-contacts-results"_s));
        }
        // Access is set anew in each pass, because this value would otherwise still be in the book
        // when the next look starts with the limited case.
        book->access = ContactsAccess::settings;
        PeopleWindow window(overrides({addressBookProvider.overrideWithValue(std::static_pointer_cast<AddressBook>(book))}), time, look);
        open(window);
        EXPECT_TRUE(window.waitFor([&] { return window.shows(u"contactsContinue"_s); }));
        window.tap(u"contactsContinue"_s);
        EXPECT_TRUE(window.waitFor([&] { return window.shows(u"contactsDenied"_s); }));
        save(window, look.name(u"people-contacts-denied"_s));
    }
}
