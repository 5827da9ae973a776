#include "core/ui/page_visibility.h"
#include "core/ui/search_field.h"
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

// Every people screen in each look: light and dark, English and Mongolian.
class PeopleGalleryTest : public PeopleFixture {
protected:
    PeopleGalleryTest() {
        backend.accounts().updateProfile(bo.id, QJsonObject{{u"bio"_s, u"Trail runner and tea drinker."_s}});
        backend.posts().addPost(testbackend::NewPost{bo.id, u"Morning run by the river"_s});
        dee = backend.addUser(testbackend::NewUser{u"dee@example.test"_s, {}, u"Dee Dorj"_s}).id;
        backend.people().setPhone(dee, u"+97650000001"_s, false);
        backend.people().requestFriendship(me.id, cy.id);
    }

    static QList<PeopleLook> looks(QSize size = {420, 760}) {
        QList<PeopleLook> all;
        for (const bool dark : {false, true}) {
            for (const bool mongolian : {false, true}) {
                all << PeopleLook{.mongolian = mongolian, .dark = dark, .size = size};
            }
        }
        return all;
    }


    void save(PeopleWindow& window, const QString& name) {
        const QString path = window.screenshot(name);
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    }

    qint64 dee = 0;
};

} // namespace

TEST_F(PeopleGalleryTest, Profiles) {
    for (const PeopleLook& look : looks()) {
        {
            PeopleWindow window(overrides({signedInAsMe()}), time, look);
            window.add(new UserProfileScreen({.userId = me.id, .initialTab = ProfileTab::about}, window.root()));
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"aboutEmail"_s); }));
            save(window, look.name(u"people-profile-own"_s));
        }
        for (const ProfileTab tab : {ProfileTab::posts, ProfileTab::media, ProfileTab::about}) {
            PeopleWindow window(overrides({signedInAsMe()}), time, look);
            window.add(new UserProfileScreen({.userId = bo.id, .initialTab = tab}, window.root()));
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"friendsButton"_s); }));
            save(window, look.name(u"people-profile-friend-"_s + nameOf(tab)));
        }
        {
            PeopleWindow window(overrides({signedInAsMe()}), time, look);
            window.add(new UserProfileScreen({.userId = cy.id}, window.root()));
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"requestSent"_s); }));
            save(window, look.name(u"people-profile-request-sent"_s));
        }
        backend.people().block(me.id, dee);
        {
            PeopleWindow window(overrides({signedInAsMe()}), time, look);
            window.add(new UserProfileScreen({.userId = dee}, window.root()));
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"profileMenu"_s) && !window.shows(u"addFriend"_s); }));
            save(window, look.name(u"people-profile-blocked"_s));
        }
        runTask(BlocksApi(client).unblock(dee, std::nullopt));
    }
}

TEST_F(PeopleGalleryTest, FriendsAndRequests) {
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
        runTask(UsersApi(client).deleteFriendRequest(cy.id));
        window.container().invalidate(friendRequestsProvider(false));
        requests->showTab(false);
        EXPECT_TRUE(window.waitFor([&] { return window.shows(u"noRequests"_s); }));
        save(window, look.name(u"people-requests-sent-empty"_s));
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
        window.find<QLineEdit>(u"personSearch"_s)->setText(u"nobody@example.test"_s);
        window.tap(u"search"_s);
        EXPECT_TRUE(window.waitFor([&] { return window.shows(u"findError"_s); }));
        save(window, look.name(u"people-find-error"_s));
    }
}

TEST_F(PeopleGalleryTest, SearchWideAndNarrowWithResultsAndEmpty) {
    for (const bool wide : {true, false}) {
        for (const PeopleLook& look : looks(wide ? QSize(1280, 800) : QSize(420, 760))) {
            PeopleWindow window(overrides({signedInAsMe()}), time, look);
            auto* search = new SearchScreen(window.root());
            window.add(search);
            QLineEdit* field = window.find<SearchField>(u"globalSearchField"_s)->lineEdit();
            QTest::keyClicks(field, u"bo"_s);
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"searchResults"_s) && window.shows(u"searchPerson-"_s + QString::number(bo.id)); }));
            const QString form = wide ? u"wide"_s : u"narrow"_s;
            save(window, look.name(u"people-search-"_s + form + u"-results"_s));
            field->selectAll();
            QTest::keyClicks(field, u"no such thing"_s);
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"searchEmpty"_s); }));
            save(window, look.name(u"people-search-"_s + form + u"-empty"_s));
        }
    }
}

TEST_F(PeopleGalleryTest, ContactsIntroResultsWithNotesAndDenied) {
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
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"contactsContinue"_s); }));
            save(window, look.name(u"people-contacts-intro"_s));
            window.tap(u"contactsContinue"_s);
            EXPECT_TRUE(window.waitFor([&] { return window.shows(u"contactsLimited"_s); }));
            save(window, look.name(u"people-contacts-results"_s));
        }
        book->access = ContactsAccess::settings;
        PeopleWindow window(overrides({addressBookProvider.overrideWithValue(std::static_pointer_cast<AddressBook>(book))}), time, look);
        open(window);
        EXPECT_TRUE(window.waitFor([&] { return window.shows(u"contactsContinue"_s); }));
        window.tap(u"contactsContinue"_s);
        EXPECT_TRUE(window.waitFor([&] { return window.shows(u"contactsDenied"_s); }));
        save(window, look.name(u"people-contacts-denied"_s));
    }
}
