/*
 * Checks contact matching at three depths: the API call, the matcher that splits numbers into
 * requests, and the notifier whose state the contacts screen shows. Contacts travel as a vCard
 * file: the fixture writes it and queues its path in the fake dialog, then start() takes the path,
 * reads the file and sends the normalised numbers to the test backend. The outcome is read from
 * the notifier's state and from the phone lists the backend received. A file has to be queued
 * before start() runs, because a dialog with an empty queue answers like a closed one.
 */
#include "chosen_files.h"
#include "core/async/detach.h"
#include "core/net/api_error.h"
#include "features/chat/data/send_errors.h"
#include "features/media/desktop_file_dialog.h"
#include "features/people/contact_numbers.h"
#include "features/people/contacts_match_notifier.h"
#include "features/people/friend_suggestions.h"
#include "people/people_area.h"
#include "people_fixture.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class ContactsMatchingTest : public PeopleFixture {
protected:
    ContactsMatchingTest() {
        // The member initialisers run before this body, so dialog already exists. The provider
        // gets it as a FileDialog, while the tests keep the ChosenFiles pointer to the same object
        // and can queue answers in it.
        container = std::make_unique<ProviderContainer>(overrides({fileDialogProvider.overrideWithValue(std::static_pointer_cast<FileDialog>(dialog))}));
    }

    // A user with these numbers on the backend ("+976..." as the app sends them).
    qint64 userWithNumbers(const QString& name, const QStringList& phones, std::optional<bool> verified = true) {
        // The counter goes up before it is used, so every user gets a separate address even when
        // names repeat.
        const qint64 id = backend.addUser(testbackend::NewUser{u"contact%1@example.test"_s.arg(++m_users), {}, name}).id;
        for (const QString& phone : phones) {
            backend.people().setPhone(id, phone, verified);
        }
        return id;
    }

    // A contacts file of these contacts, which the open dialog picks next.
    void pickContacts(const QList<AddressBookContact>& contacts) {
        QByteArray text;
        for (const AddressBookContact& contact : contacts) {
            text += "BEGIN:VCARD\nVERSION:3.0\n";
            // A contact without a name gets no FN line at all, which is how a result row can end
            // up with no contact name.
            if (contact.name) {
                text += "FN:" + contact.name->toUtf8() + '\n';
            }
            for (const QString& number : contact.numbers) {
                text += "TEL:" + number.toUtf8() + '\n';
            }
            text += "END:VCARD\n";
        }
        // When the dialog takes an answer, the queue shrinks by one as the requests grow by one,
        // so the sum holds and the next file gets a new name: contacts-0 first, and contacts-1
        // after one start().
        const QString path = files.filePath(u"contacts-%1.vcf"_s.arg(dialog->answers.size() + dialog->requests.size()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The text may still sit in the buffer here. It is flushed when file is destroyed at the
        // end of this call, before a later start() can open the path.
        file.write(text);
        dialog->answers << QStringList{path};
    }

    // count contacts "Contact i", each with the national number of i.
    static QList<AddressBookContact> numbered(int count, int first = 0) {
        // first shifts the range: numbered(4, 1) gives contacts 1 to 4, while numbered(3) gives 0
        // to 2.
        QList<AddressBookContact> contacts;
        for (int i = first; i < first + count; ++i) {
            contacts << AddressBookContact{u"Contact %1"_s.arg(i), {national(i)}};
        }
        return contacts;
    }

    // The first call also opens the screen, by adding the listener that keeps the provider alive.
    // Calling it after screen was reset would open the screen again.
    ContactsMatchNotifier& notifier() {
        if (!screen) {
            // The contacts screen watching the notifier.
            screen.emplace(container->listen(contactsMatchNotifierProvider, [](const auto&, const auto&) {}));
        }
        return container->read(contactsMatchNotifierProvider.notifier());
    }
    // Unlike notifier(), this adds no listener, so looking at the state does not open the screen.
    ContactsMatchState state() { return container->read(contactsMatchNotifierProvider); }
    template <typename T>
    std::optional<T> stateAs() {
        // get_if needs an object to point into, so the state is held in a local. The caller gets a
        // copy that later changes of the notifier don't touch, or nullopt when the state is of
        // another type.
        const ContactsMatchState now = state();
        if (const T* typed = std::get_if<T>(&now)) {
            return *typed;
        }
        return std::nullopt;
    }

    // One inner list per request, in the order received, so a test can check both how the numbers
    // were split and which ones went.
    QList<QStringList> sentPhones() {
        QList<QStringList> bodies;
        for (const auto& request : backend.received(u"/v1/users/contacts/match"_s)) {
            QStringList phones;
            for (const QJsonValue& phone : request.json().value(u"phones"_s).toArray()) {
                phones << phone.toString();
            }
            bodies << phones;
        }
        return bodies;
    }

    // nullopt means that the user has no row, which differs from Friendship::none, a row for
    // someone who is not a friend.
    static std::optional<Friendship> friendshipIn(const ContactsResults& results, qint64 userId) {
        for (const ContactMatchRow& row : results.rows) {
            if (row.user.id == userId) {
                return row.user.friendship;
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<ChosenFiles> dialog = std::make_shared<ChosenFiles>();
    QTemporaryDir files;
    // Empty until notifier() is first called. Resetting it is how a test closes the screen.
    std::optional<Subscription> screen;

private:
    int m_users = 0;
};

} // namespace

TEST_F(ContactsMatchingTest, TheApiSendsNothingForNoNumbersAndRefusesMoreThanOneThousand) {
    const ContactsApi api(client);
    EXPECT_TRUE(runTask(api.match({}, CancelToken())).isEmpty());
    QStringList tooMany;
    // 0 to 1000 makes 1001 numbers, one more than a single request may hold.
    for (int i = 0; i < 1001; ++i) {
        tooMany << international(i);
    }
    try {
        runTask(api.match(tooMany, CancelToken()));
        ADD_FAILURE() << "1001 numbers were taken";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.name(), u"phones"_s);
        EXPECT_EQ(error.value(), 1001);
    }
    // Covers both calls: the empty list and the refused one each end before anything reaches the
    // backend.
    EXPECT_TRUE(backend.received(u"/v1/users/contacts/match"_s).isEmpty());
}

TEST_F(ContactsMatchingTest, EachMatchCarriesItsNumberAndAnAbsentVerifiedCountsAsVerified) {
    const qint64 anu = userWithNumbers(u"Anu"_s, {international(1)}, true);
    const qint64 bat = userWithNumbers(u"Bat"_s, {international(2)}, false);
    // No verified flag is set for this number, and the match is still expected to read as
    // verified.
    const qint64 cog = userWithNumbers(u"Cog"_s, {international(3)}, std::nullopt);
    // The matches come back in the order the numbers were asked: Cog for 3, Bat for 2, Anu for 1.
    // Number 9 belongs to nobody and is left out, so three matches remain from four numbers.
    const QList<ContactMatch> matches =
        runTask(ContactsApi(client).match({international(3), international(9), international(2), international(1)}, CancelToken()));
    ASSERT_EQ(matches.size(), 3);
    EXPECT_EQ(matches[0].user.id, cog);
    EXPECT_EQ(matches[0].matchedPhone, international(3));
    EXPECT_TRUE(matches[0].verified);
    EXPECT_EQ(matches[1].user.id, bat);
    EXPECT_FALSE(matches[1].verified);
    EXPECT_EQ(matches[2].user.id, anu);
    EXPECT_EQ(matches[2].user.displayName, u"Anu"_s);

    // An answer of another form is logged without a number or a name in the line.
    backend.failNext(testbackend::Fault::answering(
        u"/v1/users/contacts/match"_s, 200,
        QJsonDocument(QJsonObject{{u"users"_s, QJsonArray{QJsonObject{{u"id"_s, anu}, {u"displayName"_s, u"Anu"_s}, {u"verified"_s, u"yes"_s}}}}})));
    // Has to exist before the request, or the line written while the answer is read would be
    // missed.
    LogCapture log;
    try {
        runTask(ContactsApi(client).match({international(1)}, CancelToken()));
        ADD_FAILURE() << "an answer without its number was read";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::unknown);
    }
    EXPECT_TRUE(log.contains(u"contacts match: unexpected response (FormatError)"_s));
    // The national digits are also the tail of the international form, so this one check rules out
    // both spellings.
    EXPECT_FALSE(log.joined().contains(national(1)));
    EXPECT_FALSE(log.joined().contains(u"Anu"_s));
}

TEST_F(ContactsMatchingTest, TwoThousandNumbersAreCheckedAndTheTwoThousandAndFirstNeverGoes) {
    for (const int count : {2000, 2001}) {
        SCOPED_TRACE(count);
        // Both rounds share one backend, so the requests of the first must go before the second is
        // counted.
        backend.clearReceived();
        QStringList numbers;
        for (int i = 0; i < count; ++i) {
            numbers << international(i);
        }
        // Made anew in each round because a matcher remembers the numbers already answered. One
        // kept from the round of 2000 would not send them again.
        ContactsMatcher matcher(std::make_shared<ContactsApi>(client));
        const ContactsMatchResult result = runTask(matcher.match(numbers, CancelToken()));
        const QList<QStringList> sent = sentPhones();
        ASSERT_EQ(sent.size(), 2);
        EXPECT_EQ(sent[0], numbers.mid(0, 1000));
        // Covers indices 1000 to 1999. With 2001 numbers the one at index 2000 is in neither
        // request and shows up in overCap alone.
        EXPECT_EQ(sent[1], numbers.mid(1000, 1000));
        EXPECT_EQ(result.overCap, count > 2000);
        // Numbers the server answered are never sent again while the screen is open.
        runTask(matcher.match(numbers, CancelToken()));
        EXPECT_EQ(sentPhones().size(), 2);
    }
}

TEST_F(ContactsMatchingTest, AUserMatchedThroughTwoNumbersIsOneRowAndRowsSortByTheLowercasedName) {
    const qint64 bat = userWithNumbers(u"Бат"_s, {international(1)});
    const qint64 andrei = userWithNumbers(u"андрей"_s, {international(2)});
    const qint64 zed = userWithNumbers(u"Zed"_s, {international(3), international(4)});
    const qint64 ann = userWithNumbers(u"ann"_s, {international(5)});
    // "ann" and "Ann" are equal once lowered. The one whose number stands earlier in the file is
    // expected first.
    const qint64 annToo = userWithNumbers(u"Ann"_s, {international(6)});
    // Number 4 is placed before number 3, so Zed is matched first through the contact "Zed at
    // work".
    pickContacts({{u"Zed at work"_s, {national(4)}}, {u"Zed"_s, {national(3)}}, {u"Bat"_s, {national(1)}},
                  {u"Andrei"_s, {national(2)}}, {std::nullopt, {national(5)}}, {u"Ann"_s, {national(6)}}});
    runTask(notifier().start());
    const std::optional<ContactsResults> results = stateAs<ContactsResults>();
    ASSERT_TRUE(results);
    QList<qint64> order;
    for (const ContactMatchRow& row : results->rows) {
        order << row.user.id;
    }
    // Without lowering, "Zed" would sort before "ann" and "Бат" before "андрей".
    EXPECT_EQ(order, (QList<qint64>{ann, annToo, zed, andrei, bat}));
    // Zed's row carries the name of the number that matched first.
    EXPECT_EQ(results->rows[2].contactName, u"Zed at work"_s);
    EXPECT_EQ(results->rows[0].contactName, std::nullopt);
    EXPECT_FALSE(results->noNumbers || results->overCap || results->limited || results->partialError);
}

TEST_F(ContactsMatchingTest, ARateLimitOnTheFirstRequestFailsAndALaterFailureShowsWhatWasFound) {
    const qint64 early = userWithNumbers(u"Early"_s, {international(10)});
    // With 1000 numbers to a request, contact 10 falls in the first and contact 1200 in the
    // second, so each user shows whether that request was answered.
    const qint64 late = userWithNumbers(u"Late"_s, {international(1200)});
    const QString path = u"/v1/users/contacts/match"_s;

    pickContacts(numbered(1500));
    testbackend::Fault limited = testbackend::Fault::failing(path, 429, u"RATE_LIMITED"_s);
    limited.retryAfterSeconds = 2 * 3600;
    backend.failNext(limited);
    runTask(notifier().start());
    const std::optional<ContactsFailed> failed = stateAs<ContactsFailed>();
    ASSERT_TRUE(failed);
    EXPECT_TRUE(isContactsRateLimited(failed->error));
    try {
        std::rethrow_exception(failed->error);
    } catch (const ApiError& error) {
        // The whole two hours, 7200 seconds, must survive in the error the state carries.
        EXPECT_EQ(error.retryAfterUncapped(), std::chrono::seconds(2 * 3600));
    }

    // Try again: the first request is answered, the second fails.
    pickContacts(numbered(1500));
    // A delay of zero lets the first request be answered normally and uses up the first fault, so
    // that the 503 meets the second request.
    backend.failNext(testbackend::Fault::delayed(path, std::chrono::milliseconds(0)));
    backend.failNext(testbackend::Fault::failing(path, 503, u"UNAVAILABLE"_s));
    runTask(notifier().start());
    std::optional<ContactsResults> partial = stateAs<ContactsResults>();
    ASSERT_TRUE(partial);
    ASSERT_EQ(partial->rows.size(), 1);
    EXPECT_EQ(partial->rows[0].user.id, early);
    EXPECT_TRUE(partial->partialError);
    EXPECT_FALSE(isContactsRateLimited(partial->partialError));

    // Try again sends only the numbers of the request that failed.
    backend.clearReceived();
    // Each start() takes a file from the dialog again, so the same contacts are queued once more.
    // The notifier still knows which numbers were answered.
    pickContacts(numbered(1500));
    runTask(notifier().start());
    QStringList rest;
    for (int i = 1000; i < 1500; ++i) {
        rest << international(i);
    }
    EXPECT_EQ(sentPhones(), QList<QStringList>{rest});
    partial = stateAs<ContactsResults>();
    ASSERT_TRUE(partial);
    // Early's row comes from the answer kept from the run before, as number 10 was not sent this
    // time.
    ASSERT_EQ(partial->rows.size(), 2);
    EXPECT_EQ(partial->rows[1].user.id, late);
    EXPECT_FALSE(partial->partialError);
}

TEST_F(ContactsMatchingTest, AClosedPickAsksAgainAndAFileGivenMeanwhileGoesBackToTheIntro) {
    EXPECT_TRUE(stateAs<ContactsIntro>());
    // Nothing is read or sent until the user goes on from the intro.
    EXPECT_TRUE(dialog->requests.isEmpty());
    // No file is queued, so the dialog answers with an empty list, which the notifier treats as
    // access not given yet.
    runTask(notifier().start());
    EXPECT_EQ(stateAs<ContactsNeedPermission>(), (ContactsNeedPermission{.canAskAgain = true, .restricted = false}));
    // No file was given since, so coming back to the screen leaves the state as it is.
    runTask(notifier().resume());
    EXPECT_TRUE(stateAs<ContactsNeedPermission>());

    // The file picked from the settings is the one the next run reads: here one without
    // a usable number, which gives results without a request.
    pickContacts({{u"Nobody"_s, {u"ext. 12"_s}}});
    runTask(notifier().openSettings());
    runTask(notifier().resume());
    EXPECT_TRUE(stateAs<ContactsIntro>());
    runTask(notifier().start());
    const std::optional<ContactsResults> results = stateAs<ContactsResults>();
    ASSERT_TRUE(results);
    EXPECT_TRUE(results->noNumbers);
    EXPECT_TRUE(results->rows.isEmpty());
    EXPECT_TRUE(backend.received(u"/v1/users/contacts/match"_s).isEmpty());
    // One request from the first start() and one from openSettings(). The last start() read the
    // file already given without opening the dialog.
    EXPECT_EQ(dialog->requests.size(), 2);
}

TEST_F(ContactsMatchingTest, HidingWhileLoadingCancelsTheRunAndClosingCancelsTheRest) {
    userWithNumbers(u"Anu"_s, {international(1)});
    pickContacts(numbered(3));
    backend.failNext(testbackend::Fault::delayed(u"/v1/users/contacts/match"_s, std::chrono::seconds(5)));
    // Detached, because the run can't finish before the held answer is released, and the test has
    // to act in between.
    detach(notifier().start(), u"test"_s);
    ASSERT_TRUE(waitUntil([&] { return backend.heldAnswers() == 1; }));
    EXPECT_TRUE(stateAs<ContactsLoading>());
    // Taken before hiding, since the notifier then replaces its token with a fresh one, as the
    // check for an uncancelled token below shows.
    const CancelToken running = notifier().cancelToken();
    notifier().screenHidden();
    EXPECT_TRUE(stateAs<ContactsIntro>());
    EXPECT_EQ(running.reason(), u"contacts screen hidden"_s);
    EXPECT_FALSE(notifier().cancelToken().isCancelled());
    // Releases the held answer. It arrives after the run was cancelled and must not turn the intro
    // into results.
    time->advance(std::chrono::seconds(5));
    waitUntil([&] { return backend.heldAnswers() == 0; });
    time->settle();
    EXPECT_TRUE(stateAs<ContactsIntro>());

    // Hidden while the dialog is open: the file that comes afterwards is not read.
    dialog->held.emplace();
    detach(notifier().start(), u"test"_s);
    // The first run made one request, so a count of two means that this run now waits in the open
    // dialog.
    ASSERT_TRUE(waitUntil([&] { return dialog->requests.size() == 2; }));
    notifier().screenHidden();
    // Used here just to write a file: its path is taken off the queue at once and handed to the
    // dialog that is being held.
    pickContacts(numbered(3));
    dialog->held->complete(dialog->answers.takeFirst());
    dialog->held.reset();
    // A file read and a request sent by the abandoned run would have landed by now.
    finishWorkerJobs();
    runTask(UsersApi(client).getUser(bo.id));
    EXPECT_TRUE(stateAs<ContactsIntro>());
    // The one request is that of the first run, which was sent before the screen was hidden.
    EXPECT_EQ(backend.received(u"/v1/users/contacts/match"_s).size(), 1);

    // Hidden in any other state: nothing changes. The file picked while hidden is still
    // the one given, and this run reads it.
    runTask(notifier().start());
    ASSERT_TRUE(stateAs<ContactsResults>());
    EXPECT_EQ(dialog->requests.size(), 2);
    notifier().screenHidden();
    EXPECT_TRUE(stateAs<ContactsResults>());

    // Kept now because the notifier goes away with its last listener, and asking notifier() for it
    // later would open the screen again.
    const CancelToken open = notifier().cancelToken();
    screen.reset();
    ASSERT_TRUE(waitUntil([&] { return !container->exists(contactsMatchNotifierProvider); }));
    EXPECT_EQ(open.reason(), u"contacts screen closed"_s);
}

TEST_F(ContactsMatchingTest, FriendActionsOnAMatchShowTheFriendshipTheServerNowReports) {
    const qint64 anu = userWithNumbers(u"Anu"_s, {international(1)});
    const qint64 bat = userWithNumbers(u"Bat"_s, {international(2)});
    const qint64 cog = userWithNumbers(u"Cog"_s, {international(3)});
    backend.people().requestFriendship(anu, me.id);
    backend.people().requestFriendship(cog, me.id);
    // Bat is a friend of Bo, which makes him the one suggestion that sending him a request should
    // remove.
    backend.people().befriend(bo.id, bat);
    pickContacts(numbered(4, 1));
    runTask(notifier().start());
    ASSERT_EQ(friendshipIn(*stateAs<ContactsResults>(), anu), Friendship::incoming);
    // The listener keeps the loaded suggestions in the container, so the later read sees that same
    // list changed.
    Subscription suggestions = container->listen(friendSuggestionsProvider, [](const auto&, const auto&) {});
    ASSERT_EQ(runTask(container->readFuture(friendSuggestionsProvider)).size(), 1);

    runTask(notifier().acceptRequest(cog));
    EXPECT_EQ(friendshipIn(*stateAs<ContactsResults>(), cog), Friendship::friends);
    runTask(notifier().sendRequest(bat));
    EXPECT_EQ(friendshipIn(*stateAs<ContactsResults>(), bat), Friendship::outgoing);
    EXPECT_TRUE(container->read(friendSuggestionsProvider).value().isEmpty());

    // Anu withdrew the request: the user is read again, the row shows what now holds and
    // the screen hears why.
    runTask(UsersApi(clientOf(anu)).deleteFriendRequest(me.id));
    try {
        runTask(notifier().acceptRequest(anu));
        ADD_FAILURE() << "a withdrawn request was accepted";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), u"REQUEST_NOT_FOUND"_s);
    }
    EXPECT_EQ(friendshipIn(*stateAs<ContactsResults>(), anu), Friendship::none);

    // A user who is gone leaves the results.
    backend.accounts().deleteAccount(cog);
    EXPECT_THROW(runTask(notifier().sendRequest(cog)), ApiError);
    EXPECT_EQ(friendshipIn(*stateAs<ContactsResults>(), cog), std::nullopt);
    // Anu and Bat remain. Contact 4 belongs to nobody and never had a row.
    EXPECT_EQ(stateAs<ContactsResults>()->rows.size(), 2);
}
