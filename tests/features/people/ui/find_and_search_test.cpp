/*
 * Covers finding one person by email or phone, and searching the lists the app already holds. The
 * find tests go from typed text through validation and the lookup request to a navigation or an
 * error; the search tests type into the panel and read the visible rows. The query validator and
 * the search index are also tested alone, without a window, for their limits and for when an index
 * has to be made anew. The panel's results come from the friends, chats and posts lists, so its
 * tests also control when those lists arrive, fail or are loaded again.
 */
#include "core/l10n/app_localizations.h"
#include "core/ui/empty_state.h"
#include "core/ui/form_error_text.h"
#include "core/ui/person_tile.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/search_field.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/device_capabilities.h"
#include "features/feed/post_list_providers.h"
#include "features/people/people_api.h"
#include "features/people/people_fixture.h"
#include "features/people/people_lookup.h"
#include "features/people/people_window.h"
#include "features/people/ui/find_people_screen.h"
#include "features/people/ui/local_search.h"
#include "features/people/ui/search_screen.h"
#include "people/people_area.h"
#include "posts/posts_area.h"
#include "support/wait_until.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class FindAndSearchTest : public PeopleFixture {
protected:
    // Puts the signed-in user in front of a test's own overrides. extra is taken by value, so the
    // caller's list is not changed.
    std::vector<Override> signedIn(std::vector<Override> extra = {}) {
        extra.insert(extra.begin(), signedInAsMe());
        return overrides(extra);
    }


    FindPeopleScreen* openFind(PeopleWindow& window) {
        auto* screen = new FindPeopleScreen(window.root());
        window.add(screen);
        return screen;
    }

    SearchPanel* openSearch(PeopleWindow& window) {
        auto* panel = new SearchPanel(window.root());
        window.add(panel);
        return panel;
    }

    // Types text into the find field and presses Search.
    void find(PeopleWindow& window, const QString& text) {
        auto* field = window.find<QLineEdit>(u"personSearch"_s);
        // setText replaces the whole text in one step, so a second find() in the same test needs
        // no clearing.
        field->setText(text);
        window.tap(u"search"_s);
    }

    // Types text into the search field as keys, after emptying it.
    static void type(PeopleWindow& window, const QString& text) {
        // Real key events go through the field's normal editing, one character at a time, so the
        // panel meets the shorter prefixes on the way to the full text. The selection and the
        // Backspace remove the last query first.
        QLineEdit* field = window.find<SearchField>(u"globalSearchField"_s)->lineEdit();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        window.settle();
    }

    static QStringList rowKeys(PeopleWindow& window, const QString& prefix) {
        QStringList keys;
        // The keys come in the order findChildren walks the widget tree, not sorted by position.
        // Hidden tiles are left out, so rows that are kept but not shown do not count.
        for (PersonTile* tile : window.root()->findChildren<PersonTile*>()) {
            if (tile->objectName().startsWith(prefix) && tile->isVisible()) {
                keys << tile->objectName();
            }
        }
        return keys;
    }

    // A user named name, a friend of mine.
    qint64 friendNamed(const QString& name, const QString& email) {
        const qint64 id = backend.addUser(testbackend::NewUser{email, {}, name}).id;
        // Made on the backend only: a friends list that has already been loaded does not have this
        // user until it is loaded again.
        backend.people().befriend(me.id, id);
        return id;
    }
};

// An empty name is allowed and gives a room that has to be found by the title shown for it.
ChatRoom groupNamed(qint64 id, const QString& name) {
    ChatRoom room;
    room.id = id;
    room.kind = ChatKind::group;
    room.name = name;
    return room;
}

} // namespace

TEST(PersonQueryTest, APhoneIsAPlusAndEightToFifteenDigitsAndAnythingWithAnAtIsAnEmail) {
    const AppLocalizationsEn texts;
    const QString phoneError = u"Enter the phone number in +97699112233 format."_s;
    // nullopt means the text is accepted. Spaces around it are ignored but spaces inside are not,
    // a 0 right after the plus is refused, and an @ makes the text an email even when it starts
    // with a plus, so "+976@example" gets the email error.
    const struct {
        const char* text;
        std::optional<QString> error;
    } cases[] = {
        {"+97699112233", std::nullopt},
        {"  +97699112233  ", std::nullopt},
        {"97699112233", phoneError},
        {"+07699112233", phoneError},
        // 8 digits in all, and 7.
        {"+97699112", std::nullopt},
        {"+9769911", phoneError},
        // 15 digits, and 16.
        {"+123456789012345", std::nullopt},
        {"+1234567890123456", phoneError},
        {"+976 9911 2233", phoneError},
        {"bo@example.test", std::nullopt},
        {"+976@example", u"Enter a valid email"_s},
        {"   ", u"Enter an email address or phone number."_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validatePersonQuery(texts, QString::fromUtf8(c.text)), c.error) << c.text;
    }
    // No text at all is treated like blank text, and the message follows the language passed in.
    EXPECT_EQ(validatePersonQuery(AppLocalizationsMn(), std::nullopt), u"Имэйл эсвэл утасны дугаар оруулна уу."_s);
}

TEST_F(FindAndSearchTest, FindingByEmailOrPhoneOpensTheProfileAndMyOwnEmailOpensTheMeTab) {
    backend.people().setPhone(cy.id, u"+97699112233"_s);
    // The desktop matches no contacts: no card leads there.
    PeopleWindow window(signedIn({deviceCapabilitiesProvider.overrideWithValue(DeviceCapabilities{false, false, false, false})}), time);
    openFind(window);
    EXPECT_FALSE(window.shows(u"contactsCard"_s));
    EXPECT_EQ(window.find<PrimaryActionButton>(u"search"_s)->shownText(), u"Search"_s);

    // The spaces are typed on purpose: the request body below must hold the trimmed address.
    find(window, u" cy@example.test "_s);
    ASSERT_TRUE(window.waitFor([&] { return window.navigations.size() == 1; }));
    EXPECT_EQ(window.navigations.last(), u"go /home/chats/find/profile"_s);
    // The pointer form of any_cast gives nullptr for a wrong type where the other form throws, so
    // a wrong extra fails the test cleanly.
    const User* found = std::any_cast<User>(&window.extras.last());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, cy.id);
    const auto sent = backend.received(u"/v1/users/lookup"_s);
    ASSERT_EQ(sent.size(), 1);
    // Comparing the whole object shows that the email is sent alone, with no phone key beside it.
    EXPECT_EQ(QJsonDocument::fromJson(sent.front().body).object(), (QJsonObject{{u"email"_s, u"cy@example.test"_s}}));

    find(window, u"+97699112233"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.navigations.size() == 2; }));
    EXPECT_EQ(std::any_cast<User>(window.extras.last()).id, cy.id);
    // The list still holds the first lookup, so the newest one is read from its end.
    EXPECT_EQ(QJsonDocument::fromJson(backend.received(u"/v1/users/lookup"_s).last().body).object(),
              (QJsonObject{{u"phone"_s, u"+97699112233"_s}}));

    // My own address leads to my tab and not to a profile page with me as a stranger.
    find(window, u"me@example.test"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.navigations.size() == 3; }));
    EXPECT_EQ(window.navigations.last(), u"go /home/me"_s);
}

TEST_F(FindAndSearchTest, NobodyAndSomeoneWhoBlockedMeAreNotFoundAndABadQuerySendsNothing) {
    // The first id is the one who blocks: Cy blocks me. The lookup must then answer as if Cy did
    // not exist, so that the block is not given away.
    backend.people().block(cy.id, me.id);
    PeopleWindow window(signedIn(), time);
    auto* screen = openFind(window);
    // Without the plus this fails validation, which happens before any request; the empty received
    // list below proves it.
    find(window, u"99112233"_s);
    window.settle();
    EXPECT_TRUE(window.shows(u"personSearchError"_s));
    EXPECT_EQ(window.find<FormErrorText>(u"personSearchError"_s)->text(), u"Enter the phone number in +97699112233 format."_s);
    EXPECT_TRUE(backend.received(u"/v1/users/lookup"_s).isEmpty());

    find(window, u"cy@example.test"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"findError"_s); }));
    // The field's error from the first try must go once a valid query is sent, or two errors would
    // show together.
    EXPECT_FALSE(window.shows(u"personSearchError"_s));
    EXPECT_EQ(window.find<FormErrorText>(u"findError"_s)->text(), u"No user found with that information"_s);
    EXPECT_TRUE(window.navigations.isEmpty());
    // The guard must be free again after a failure, else the next search would be ignored.
    EXPECT_FALSE(screen->guard().busy());
}

TEST_F(FindAndSearchTest, WhereContactsAreMatchedTheCardLeadsToThem) {
    // Default capabilities include contact matching, unlike the four false values in the desktop
    // case above.
    PeopleWindow window(signedIn({deviceCapabilitiesProvider.overrideWithValue(DeviceCapabilities{})}), time);
    openFind(window);
    ASSERT_TRUE(window.shows(u"contactsCard"_s));
    EXPECT_EQ(window.find<ThemedText>(u"contactsCardTitle"_s)->text(), u"Find friends from your contacts"_s);
    window.tap(u"contactsCard"_s);
    EXPECT_EQ(window.navigations, QStringList{u"push /home/chats/find/contacts"_s});
}

TEST_F(FindAndSearchTest, SearchesFriendsByNameOrEmailAndPostsByTextOrAuthorWithTheTrimmedLowerCasedQuery) {
    // "works" is in the email and not in the name Dana, so a hit on it proves that emails are
    // searched.
    const qint64 dana = friendNamed(u"Dana"_s, u"dana.works@example.test"_s);
    const qint64 post = backend.posts().addPost(testbackend::NewPost{bo.id, u"A quiet morning"_s});
    PeopleWindow window(signedIn(), time);
    openSearch(window);
    EXPECT_TRUE(window.shows(u"searchPrompt"_s));

    // Must be reduced to "works" before comparing; spaces and capitals would match nothing.
    type(window, u"  WORKS "_s);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"searchResults"_s); }));
    EXPECT_EQ(rowKeys(window, u"searchPerson-"_s), QStringList{u"searchPerson-%1"_s.arg(dana)});
    EXPECT_EQ(window.find<PersonTile>(u"searchPerson-%1"_s.arg(dana))->titleLabel()->text(), u"Dana"_s);

    // Bo's post does not say "bo", its author's name does.
    type(window, u"Bo"_s);
    // Waits for the exact list of post rows, since the feed may arrive after the friends.
    ASSERT_TRUE(window.waitFor([&] { return rowKeys(window, u"searchPost-"_s) == QStringList{u"searchPost-%1"_s.arg(post)}; }));
    EXPECT_EQ(rowKeys(window, u"searchPerson-"_s), QStringList{u"searchPerson-%1"_s.arg(bo.id)});
    window.tap(u"searchPost-%1"_s.arg(post));
    EXPECT_EQ(window.navigations.last(), u"go /home/chats/post?id=%1"_s.arg(post));
    window.tap(u"searchPerson-%1"_s.arg(bo.id));
    EXPECT_EQ(window.navigations.last(), u"go /home/chats/user?id=%1"_s.arg(bo.id));

    type(window, u"nothing like it"_s);
    // No wait is needed here: the lists are loaded by now, so the search answers at once.
    EXPECT_TRUE(window.shows(u"searchEmpty"_s));
    EXPECT_FALSE(window.shows(u"searchResults"_s));

    // A friends list that comes again while the query stays is searched at once.
    type(window, u"works"_s);
    const qint64 eda = friendNamed(u"Eda"_s, u"eda.works@example.test"_s);
    // Loads the friends again without a key being typed. The new row can appear only if the panel
    // searches again when its list changes.
    window.container().invalidate(friendsProvider);
    ASSERT_TRUE(window.waitFor([&] { return rowKeys(window, u"searchPerson-"_s).size() == 2; }));
    EXPECT_EQ(rowKeys(window, u"searchPerson-"_s), (QStringList{u"searchPerson-%1"_s.arg(dana), u"searchPerson-%1"_s.arg(eda)}));
}

TEST(LocalSearchTest, ShowsAtMostSixPeopleAndEightChatsAndPosts) {
    QList<User> friends;
    QList<ChatRoom> rooms;
    PostList posts;
    // Nine of each is above both limits, six for people and eight for chats and posts, so all
    // three lists have to be cut.
    for (int i = 1; i <= 9; ++i) {
        User person;
        person.id = i;
        person.displayName = u"Team mate %1"_s.arg(i);
        friends << person;
        rooms << groupNamed(i, u"Team %1"_s.arg(i));
        Post post;
        post.id = i;
        post.text = u"team news %1"_s.arg(i);
        posts.append(post);
    }
    const LocalSearchIndex index(AppLocalizationsEn(), friends, rooms, posts);
    // searchQueryOf turns " TEAM " into "team", the form that search() is given in these tests.
    const LocalSearchResults found = index.search(searchQueryOf(u" TEAM "_s));
    ASSERT_EQ(found.people.size(), 6);
    ASSERT_EQ(found.chats.size(), 8);
    ASSERT_EQ(found.posts.size(), 8);
    // In the order of their sources.
    EXPECT_EQ(found.people.front().id, 1);
    // The eighth room is last and the ninth is dropped: the cut keeps the front of the source
    // list.
    EXPECT_EQ(found.chats.back().id, 8);
    // An empty query finds nothing, rather than matching every text.
    EXPECT_TRUE(index.search(QString()).isEmpty());
    // A room without a name is found by the title it shows.
    EXPECT_EQ(LocalSearchIndex(AppLocalizationsEn(), {}, {groupNamed(3, QString())}, {}).search(u"group"_s).chats.size(), 1);
}

// The search keeps its lower-cased texts while the lists stay the same: a list edited
// anywhere, or another language, must make them again, else the search finds what was.
TEST(LocalSearchTest, AnEditedListOrAnotherLanguageIsNotTheOneTheIndexWasMadeFrom) {
    const AppLocalizationsEn english;
    QList<User> friends{User{}};
    friends[0].id = 1;
    friends[0].displayName = u"Anu"_s;
    QList<ChatRoom> rooms{groupNamed(1, u"Hikers"_s)};
    Post post;
    post.id = 1;
    post.text = u"Summit at dawn"_s;
    PostList posts{post};
    const LocalSearchIndex index(english, friends, rooms, posts);

    // Copies that share the lists are the same sources.
    const QList<User> sharedFriends = friends;
    EXPECT_TRUE(index.isMadeFrom(english, sharedFriends, rooms, posts));
    EXPECT_FALSE(index.isMadeFrom(AppLocalizationsMn(), friends, rooms, posts));

    // Writing through the copy detaches it, so friends keeps its old name and stays usable as the
    // unchanged source.
    QList<User> renamed = friends;
    renamed[0].displayName = u"Bat"_s;
    QList<ChatRoom> moreRooms = rooms;
    moreRooms << groupNamed(2, u"Runners"_s);
    PostList edited = posts;
    post.text = u"Summit at noon"_s;
    // post still has id 1, so this changes the post already in the copied list and does not add
    // another.
    edited.update(post);
    // Equal lists made apart are not known to be the same.
    const QList<ChatRoom> equalRooms{groupNamed(1, u"Hikers"_s)};
    struct Case {
        const char* edit;
        QList<User> friends;
        QList<ChatRoom> rooms;
        PostList posts;
    };
    // Each case changes one of the three sources and leaves the other two alone, so a source left
    // out of the comparison is named by its failing case.
    for (const Case& c : {Case{"friend renamed", renamed, rooms, posts}, Case{"room added", friends, moreRooms, posts},
                          Case{"post edited", friends, rooms, edited}, Case{"rooms made apart", friends, equalRooms, posts}}) {
        EXPECT_FALSE(index.isMadeFrom(english, c.friends, c.rooms, c.posts)) << c.edit;
    }
    // The index still searches what it was made from.
    EXPECT_EQ(index.search(u"anu"_s).people.size(), 1);
    // "dawn" is still found although post now says "noon": the index answers from the texts it was
    // made with.
    EXPECT_EQ(index.search(u"dawn"_s).posts.size(), 1);
}

TEST_F(FindAndSearchTest, WithNoMatchItWaitsForTheListsAndAFailedFeedOrFriendsListOffersTryAgain) {
    // The friends list still loading: the loading view, not "Nothing matched".
    backend.failNext(testbackend::Fault::delayed(u"/v1/friends"_s, std::chrono::seconds(3)));
    {
        PeopleWindow window(signedIn(), time);
        openSearch(window);
        // "zz" matches nothing, so what the panel shows depends only on how far its lists have
        // come.
        type(window, u"zz"_s);
        // Once the friends answer is held, the list is surely still loading, and the next two
        // checks cannot run too early or too late.
        ASSERT_TRUE(window.waitFor([&] { return backend.heldAnswers() == 1; }));
        EXPECT_TRUE(window.shows(u"searchLoading"_s));
        EXPECT_FALSE(window.shows(u"searchEmpty"_s));
        time->advance(std::chrono::seconds(3));
        ASSERT_TRUE(window.waitFor([&] { return window.shows(u"searchEmpty"_s); }));
        EXPECT_EQ(window.find<EmptyState>(u"searchEmpty"_s)->titleLabel()->text(), u"Nothing matched your search"_s);
    }

    // A failed home feed is a failure, not a load that never ends; "Try again" loads both.
    backend.failNext(testbackend::Fault::failing(u"/v1/feed"_s, 500, u"SERVER_ERROR"_s));
    PeopleWindow window(signedIn(), time, PeopleLook{.mongolian = true});
    openSearch(window);
    type(window, u"zz"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"searchError"_s); }));
    EXPECT_FALSE(window.shows(u"searchLoading"_s));
    EXPECT_EQ(window.find<EmptyState>(u"searchError"_s)->titleLabel()->text(), u"Алдаа гарлаа. Дахин оролдоно уу"_s);
    // Cleared so that the counts below cover the retry alone. Both lists are asked for once,
    // although only the feed had failed.
    backend.clearReceived();
    window.tap(u"errorRetry"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"searchEmpty"_s); }));
    EXPECT_EQ(backend.received(u"/v1/feed"_s).size(), 1);
    EXPECT_EQ(backend.received(u"/v1/friends"_s).size(), 1);
}
