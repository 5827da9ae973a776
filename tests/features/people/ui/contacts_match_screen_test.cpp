/*
 * Takes the contacts-matching screen from its intro through a run to each kind of outcome: found,
 * partial, none, denied, restricted and failed. The address book, app lifecycle and page
 * visibility are test objects that the tests change while the screen is open, and the backend's
 * queued faults decide how the match requests end. Contacts and users are tied together by an
 * index: the user made for index i has the number of contact i. What a test needs from the first
 * run is set before start() is called, since that tap begins the run.
 */
#include "core/async/completer.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/empty_state.h"
#include "core/ui/page_visibility.h"
#include "core/ui/person_tile.h"
#include "core/ui/themed_text.h"
#include "features/people/address_book.h"
#include "features/people/contact_numbers.h"
#include "features/people/fake_address_book.h"
#include "features/people/people_fixture.h"
#include "features/people/people_window.h"
#include "features/people/ui/contacts_match_screen.h"
#include "people/people_area.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// The book and the lifecycle are shared with the code under test through provider overrides, so a
// change made here in the middle of a test is seen by the open screen.
class ContactsMatchScreenTest : public PeopleFixture {
protected:
    std::vector<Override> contactsOverrides() {
        // The cast gives the provider the AddressBook type, while the test keeps its
        // FakeAddressBook pointer to the same object and can still set its fields.
        return overrides({addressBookProvider.overrideWithValue(std::static_pointer_cast<AddressBook>(book)),
                          appLifecycleProvider.overrideWithValue(lifecycle)});
    }

    // The page as the router shows it: inside a page that is in sight.
    ContactsMatchScreen* open(PeopleWindow& window) {
        // Marked as shown before the screen is made, so the screen starts on a page in sight. The
        // object belongs to the window's root; the visibility field is good only while that window
        // lives, and the next open() replaces it.
        visibility = new PageVisibility(window.root());
        visibility->setShown(true);
        auto* screen = new ContactsMatchScreen(window.root());
        window.add(screen);
        return screen;
    }

    // A user whose number is contact i's.
    qint64 userWithNumber(const QString& name, int i, std::optional<bool> verified = true) {
        const qint64 id = backend.addUser(testbackend::NewUser{name.toLower() + u"@example.test"_s, {}, name}).id;
        // The account gets the international form and the contact in numbered() the national form
        // of the same index. A match therefore needs the national number to be converted, and
        // needs i to be below the count given to numbered().
        backend.people().setPhone(id, international(i), verified);
        return id;
    }

    // Contacts have the indexes 0 to count - 1: numbered(2) holds 0 and 1, so a user made with
    // index 2 would not be among them.
    static QList<AddressBookContact> numbered(int count) {
        QList<AddressBookContact> contacts;
        for (int i = 0; i < count; ++i) {
            contacts << AddressBookContact{u"Contact %1"_s.arg(i), {national(i)}};
        }
        return contacts;
    }

    void start(PeopleWindow& window) {
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on and fails at its own next wait.
        ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contactsContinue"_s); }));
        window.tap(u"contactsContinue"_s);
    }

    std::shared_ptr<FakeAddressBook> book = std::make_shared<FakeAddressBook>();
    std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
    PageVisibility* visibility = nullptr;
    const QString matchPath = u"/v1/users/contacts/match"_s;
};

} // namespace

TEST_F(ContactsMatchScreenTest, ARateLimitOfTwoHoursSaysSoAndOffersNoTryAgain) {
    book->contacts = numbered(3);
    testbackend::Fault limited = testbackend::Fault::failing(matchPath, 429, u"RATE_LIMITED"_s);
    // 7200 seconds, which the screen must word as "about 2 hours".
    limited.retryAfterSeconds = 2 * 3600;
    backend.failNext(limited);
    PeopleWindow window(contactsOverrides(), time);
    open(window);
    start(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contactsFailed"_s); }));
    EXPECT_EQ(window.find<EmptyState>(u"contactsFailed"_s)->titleLabel()->text(),
              u"You've checked your contacts too many times today. Try again in about 2 hours."_s);
    EXPECT_EQ(window.find(u"errorRetry"_s), nullptr);

    // Any other failure can be tried again.
    backend.failNext(testbackend::Fault::failing(matchPath, 503, u"UNAVAILABLE"_s));
    book->contacts = numbered(2);
    // The view has no button to run again after a rate limit, so the second run is started on the
    // notifier itself.
    runTask(window.container().read(contactsMatchNotifierProvider.notifier()).start());
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"errorRetry"_s); }));
    EXPECT_EQ(window.find<EmptyState>(u"contactsFailed"_s)->titleLabel()->text(), u"Something went wrong. Please try again."_s);
}

TEST_F(ContactsMatchScreenTest, PartialResultsSayWhyWithTryAgainOnlyWhenItCanHelp) {
    // Index 3 is near the front of the 1200 contacts, so the match comes with the first request
    // and is there to show when the second fails.
    userWithNumber(u"Anu"_s, 3);
    book->contacts = numbered(1200);
    // The first of the two requests is answered, the second refused for a while.
    testbackend::Fault limited = testbackend::Fault::failing(matchPath, 429, u"RATE_LIMITED"_s);
    // 600 seconds become the "about 10 minutes" in the text below.
    limited.retryAfterSeconds = 600;
    // Faults are taken in order. A delay of zero uses up the first place without failing anything,
    // so that the refusal meets the second request.
    backend.failNext(testbackend::Fault::delayed(matchPath, std::chrono::milliseconds(0)));
    backend.failNext(limited);
    {
        PeopleWindow window(contactsOverrides(), time);
        open(window);
        start(window);
        ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contactsPartial"_s); }));
        EXPECT_EQ(window.find(u"contactsPartial"_s)->findChild<ThemedText*>()->text(),
                  u"Showed results for part of your contacts; try again in about 10 minutes for the rest."_s);
        // Trying at once would be refused again, so the partial notice has no button here.
        EXPECT_EQ(window.find(u"contactsPartial"_s)->findChild<QPushButton*>(), nullptr);
        EXPECT_EQ(window.find<ThemedText>(u"contactsFoundCount"_s)->text(), u"1 of your contacts uses Ravolin"_s);
    }

    // The second refused for another reason: "Try again" runs again.
    backend.failNext(testbackend::Fault::delayed(matchPath, std::chrono::milliseconds(0)));
    backend.failNext(testbackend::Fault::failing(matchPath, 500, u"SERVER_ERROR"_s));
    // A new window starts at the intro again, which start() depends on.
    PeopleWindow window(contactsOverrides(), time);
    open(window);
    start(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contactsPartial"_s); }));
    EXPECT_EQ(window.find(u"contactsPartial"_s)->findChild<ThemedText*>()->text(),
              u"Showed results for part of your contacts; the rest couldn't be checked."_s);
    QPushButton* again = window.find(u"contactsPartial"_s)->findChild<QPushButton*>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text(), u"Try again"_s);
    // Emptied just before the click, so the count below covers the second run alone.
    backend.clearReceived();
    QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_TRUE(window.waitFor([&] { return !window.shows(u"contactsPartial"_s) && window.shows(u"contactsFoundCount"_s); }));
    // One request, where the full run of 1200 contacts took two: the part already answered is not
    // sent again.
    EXPECT_EQ(backend.received(matchPath).size(), 1);
}

TEST_F(ContactsMatchScreenTest, LimitedAccessWithNoMatchOpensTheSettingsAndComingBackShowsTheIntro) {
    book->access = ContactsAccess::limited;
    // No user is given a number in this test, so neither contact can match.
    book->contacts = numbered(2);
    PeopleWindow window(contactsOverrides(), time);
    open(window);
    start(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contactsNone"_s); }));
    auto* none = window.find<EmptyState>(u"contactsNone"_s);
    EXPECT_EQ(none->titleLabel()->text(), u"None of your contacts use Ravolin yet"_s);
    EXPECT_EQ(none->messageLabel()->text(),
              u"Ravolin sees only the contacts you chose.\nYou can still find people by email or phone number."_s);
    window.tap(u"contactsLimitedChange"_s);
    ASSERT_TRUE(window.waitFor([&] { return book->settingsOpened == 1; }));
    // Stands for the trip to the system settings and back. The return drops the old result,
    // because the chosen contacts may have changed meanwhile.
    lifecycle->report(AppLifecycleState::inactive);
    lifecycle->report(AppLifecycleState::resumed);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contactsIntro"_s); }));
}

TEST_F(ContactsMatchScreenTest, DeniedAndRestrictedAccessEachHaveTheirView) {
    // With this access asking again is of no use, so the view must offer the settings and not a
    // second request.
    book->access = ContactsAccess::settings;
    PeopleWindow window(contactsOverrides(), time);
    open(window);
    start(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contactsDenied"_s); }));
    EXPECT_TRUE(window.shows(u"contactsOpenSettings"_s));
    EXPECT_FALSE(window.shows(u"contactsAskAgain"_s));
    window.tap(u"contactsOpenSettings"_s);
    ASSERT_TRUE(window.waitFor([&] { return book->settingsOpened == 1; }));
    // Access given in the settings: back in the app, the intro.
    book->access = ContactsAccess::allowed;
    lifecycle->report(AppLifecycleState::resumed);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contactsIntro"_s); }));

    // The same window runs once more from the intro. Under a restriction the settings are no way
    // out, so their button must be absent.
    book->access = ContactsAccess::restricted;
    start(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contactsRestricted"_s); }));
    EXPECT_FALSE(window.shows(u"contactsOpenSettings"_s));
}

TEST_F(ContactsMatchScreenTest, ADoubleTapOnAddFriendSendsOneRequestAndTheRowShowsRequestSent) {
    // Matched by a number that is not verified: the row is still offered, with a note saying so.
    const qint64 anu = userWithNumber(u"Anu"_s, 1, false);
    book->contacts = numbered(2);
    PeopleWindow window(contactsOverrides(), time);
    ContactsMatchScreen* screen = open(window);
    start(window);
    const QString add = u"addContact-%1"_s.arg(anu);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(add); }));
    EXPECT_EQ(window.find<ThemedText>(u"unverified-%1"_s.arg(anu))->text(), u"Number not verified"_s);
    backend.failNext(testbackend::Fault::delayed(u"/v1/friends/requests"_s, std::chrono::seconds(2)));
    window.tap(add);
    // Nothing is waited for between the taps and the answer is delayed, so the second tap comes
    // before the first request has ended.
    window.tap(add);
    ASSERT_TRUE(window.waitFor([&] { return backend.heldAnswers() == 1; }));
    EXPECT_EQ(screen->busyIds(), QSet<qint64>{anu});
    EXPECT_FALSE(window.find<QPushButton>(add)->isEnabled());
    time->advance(std::chrono::seconds(2));
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contactStatus-%1"_s.arg(anu)); }));
    // Counted after the row has changed, when a second request would have shown up as well.
    EXPECT_EQ(backend.received(u"/v1/friends/requests"_s).size(), 1);
    EXPECT_TRUE(backend.people().hasRequest(me.id, anu));
    EXPECT_TRUE(screen->busyIds().isEmpty());
}

TEST_F(ContactsMatchScreenTest, AUserWhoIsGoneLeavesTheListThenTheFailureIsTold) {
    const qint64 anu = userWithNumber(u"Anu"_s, 1);
    const qint64 bat = userWithNumber(u"Bat"_s, 2);
    book->contacts = numbered(3);
    PeopleWindow window(contactsOverrides(), time);
    open(window);
    start(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"addContact-%1"_s.arg(anu)); }));
    EXPECT_EQ(window.find<ThemedText>(u"contactsFoundCount"_s)->text(), u"2 of your contacts use Ravolin"_s);
    // Deleted after the match, so the row is still on screen and only the friend request finds out
    // that the user is gone.
    backend.accounts().deleteAccount(anu);
    window.tap(u"addContact-%1"_s.arg(anu));
    ASSERT_TRUE(window.waitFor([&] { return !window.snacks().currentText().isEmpty(); }));
    // Checked as soon as the snack has text, with no further wait: the row must have left by then.
    // Bat's row shows that the rest of the list stays.
    EXPECT_EQ(window.find(u"contact-%1"_s.arg(anu)), nullptr);
    EXPECT_TRUE(window.shows(u"contact-%1"_s.arg(bat)));
    EXPECT_EQ(window.snacks().currentText(), u"This person deleted their account"_s);
}

TEST_F(ContactsMatchScreenTest, LeavingWhileItChecksGoesBackToTheIntroButResultsStay) {
    userWithNumber(u"Anu"_s, 1);
    book->contacts = numbered(2);
    // Holds the address book's reading open until the completer is completed, which keeps the
    // screen in its working view for as long as the test needs.
    book->held.emplace();
    PeopleWindow window(contactsOverrides(), time);
    open(window);
    start(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contactsWorking"_s); }));
    // The reader's own dialog takes the window's focus: the run goes on.
    QEvent deactivate(QEvent::WindowDeactivate);
    // sendEvent delivers the event before it returns, so its effect is already in place when the
    // lifecycle report follows.
    QApplication::sendEvent(window.root()->window(), &deactivate);
    lifecycle->report(AppLifecycleState::inactive);
    window.settle();
    EXPECT_TRUE(window.shows(u"contactsWorking"_s));

    // A page over this one while it checks: back to the intro.
    visibility->setShown(false);
    // Asks only that the intro exists, not that it is visible, since the page is marked as out of
    // sight at this point.
    ASSERT_TRUE(window.waitFor([&] { return window.find(u"contactsIntro"_s) != nullptr; }));
    visibility->setShown(true);
    // Completing lets the abandoned run finish; its late result must not replace the intro, whose
    // button start() needs next. It has to come before reset(), which destroys the completer and
    // leaves the next run unheld.
    book->held->complete();
    book->held.reset();
    start(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contactsFoundCount"_s); }));
    // The same hiding and showing as before, but with finished results: these must survive it.
    visibility->setShown(false);
    window.settle();
    visibility->setShown(true);
    window.settle();
    EXPECT_TRUE(window.shows(u"contactsFoundCount"_s));
}

TEST_F(ContactsMatchScreenTest, ARowOpensTheProfileWithItsUserAndReadsTheUserAgainOnceItCloses) {
    const qint64 anu = userWithNumber(u"Anu"_s, 1);
    book->contacts = numbered(2);
    PeopleWindow window(contactsOverrides(), time);
    open(window);
    start(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contact-%1"_s.arg(anu)); }));
    window.tap(u"contact-%1"_s.arg(anu));
    // ASSERT, because the next line takes the front of extras, which would be empty had nothing
    // been pushed.
    ASSERT_EQ(window.navigations, QStringList{u"push /home/chats/user?id=%1"_s.arg(anu)});
    EXPECT_EQ(std::any_cast<User>(window.extras.front()).id, anu);

    // Befriended on the profile page: the row follows once that page closes.
    backend.people().befriend(me.id, anu);
    backend.clearReceived();
    // Completes what the push is waiting on, as closing the profile page would. The received list
    // was cleared before it, so the one read counted below is the one caused by the closing.
    window.pushedPages.front().complete();
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"contactStatus-%1"_s.arg(anu)); }));
    EXPECT_EQ(backend.received(u"/v1/users/%1"_s.arg(anu)).size(), 1);
}
