/*
 * Checks how people records are read from JSON and how the API classes turn calls into requests
 * and answers into records. The plain tests parse literals directly. The fixture tests send real
 * requests to the backend that PeopleFixture starts, then check the returned records, the requests
 * received or the state the backend holds. They begin with bo as a friend of me and cy as a
 * stranger, so expected counts include that first friendship. A fault has to be queued with
 * failNext before the call it should hit.
 */
#include "core/net/api_error.h"
#include "features/people/people_api.h"
#include "people_fixture.h"
#include "support/log_capture.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// A literal that is not valid JSON, or not an object, becomes an empty object, so a typo in a test
// shows up as missing keys and not as a parse error.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// Answers nullopt when the record was read. Only FormatError is caught; any other exception
// reaches the test and fails it.
std::optional<QString> readFailure(const char* text) {
    try {
        User::fromJson(json(text));
    } catch (const FormatError& error) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace

TEST(UserRecord, ReadsEachKeyAndDefaultsWhatIsMissing) {
    // The id is written 12.0 to show that a number without a fractional part counts as an integer.
    // The bio is an explicit null, and stats leaves out posts, which must then read as 0.
    const User full = User::fromJson(json(R"({"id": 12.0, "email": "a@b.c", "displayName": "Ada", "bio": null, "friendship": "friends",
        "createdAt": "2026-01-02T03:04:05Z", "online": true, "stats": {"friends": 3, "saved": 4},
        "avatar": {"id": "av1", "url": "https://cdn/av1", "expiresAt": "2026-01-02T04:00:00Z"}})"));
    EXPECT_EQ(full.id, 12);
    EXPECT_EQ(full.displayName, u"Ada"_s);
    EXPECT_FALSE(full.bio.has_value());
    EXPECT_EQ(full.friendship, Friendship::friends);
    EXPECT_TRUE(full.online);
    ASSERT_TRUE(full.stats.has_value());
    EXPECT_EQ(full.stats->friends, 3);
    EXPECT_EQ(full.stats->posts, 0);
    EXPECT_EQ(full.stats->saved, 4);
    ASSERT_TRUE(full.avatar.has_value());
    EXPECT_EQ(full.avatar->id, u"av1"_s);
    // The record is const, so the new friendship can only be in the returned copy, and the other
    // fields must come along with it.
    EXPECT_EQ(full.withFriendship(Friendship::none).friendship, Friendship::none);
    EXPECT_EQ(full.withFriendship(Friendship::none).displayName, u"Ada"_s);

    // A friendship in the wrong case, an unknown word and a missing key all read as no value. Only
    // a value of the wrong type makes a record fail.
    for (const char* text : {R"({"id": 1, "friendship": "FRIENDS"})", R"({"id": 1, "friendship": "pals"})", R"({"id": 1})"}) {
        const User user = User::fromJson(json(text));
        EXPECT_FALSE(user.friendship.has_value()) << text;
        EXPECT_FALSE(user.online) << text;
        EXPECT_FALSE(user.createdAt.has_value()) << text;
    }
    // An array in place of the stats object is read as no stats; it does not fail the record.
    EXPECT_FALSE(User::fromJson(json(R"({"id": 1, "stats": []})")).stats.has_value());
    EXPECT_FALSE(User::fromJson(json(R"({"id": 1, "createdAt": null})")).createdAt.has_value());
}

TEST(UserRecord, AValueOfTheWrongTypeFailsTheWholeRecordNamingTheKey) {
    // Each literal has a single bad value, so the key in the message can only come from that one.
    // An empty createdAt fails just like an unreadable one, while null is accepted.
    const QList<std::pair<const char*, QString>> cases{
        {R"({"id": "12"})", u"id"_s},
        {R"({"id": 1, "displayName": 5})", u"displayName"_s},
        {R"({"id": 1, "online": "yes"})", u"online"_s},
        {R"({"id": 1, "createdAt": ""})", u"createdAt"_s},
        {R"({"id": 1, "createdAt": "yesterday"})", u"createdAt"_s},
    };
    for (const auto& [text, key] : cases) {
        const std::optional<QString> failure = readFailure(text);
        ASSERT_TRUE(failure.has_value()) << text;
        EXPECT_TRUE(failure->contains(key)) << failure->toStdString();
    }
}

using PeopleApiTest = PeopleFixture;

TEST_F(PeopleApiTest, FriendsRequestsAndBlocksComeFromTheServerInItsOrder) {
    // The asking user comes first: cy asks me, so the request is incoming when seen from my side.
    backend.people().requestFriendship(cy.id, me.id);
    const UsersApi users(client);
    const QList<User> friends = runTask(users.friends());
    ASSERT_EQ(friends.size(), 1);
    EXPECT_EQ(friends[0].id, bo.id);
    EXPECT_EQ(friends[0].displayName, u"Bo"_s);
    EXPECT_EQ(friends[0].friendship, Friendship::friends);
    const QList<User> incoming = runTask(users.friendRequests(true));
    ASSERT_EQ(incoming.size(), 1);
    EXPECT_EQ(incoming[0].friendship, Friendship::incoming);
    EXPECT_TRUE(runTask(users.friendRequests(false)).isEmpty());
    // Both directions use the same path, so only the query tells them apart: true sends dir=in and
    // false sends dir=out.
    const auto asked = backend.received(u"/v1/friends/requests"_s);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].query, u"dir=in"_s);
    EXPECT_EQ(asked[1].query, u"dir=out"_s);
    EXPECT_EQ(runTask(users.getUser(cy.id)).friendship, Friendship::incoming);

    const BlocksApi blocks(client);
    // cy is blocked before bo, the reverse of the order in which the fixture creates them, so the
    // list cannot match by following creation order.
    runTask(blocks.block(cy.id, std::nullopt));
    runTask(blocks.block(bo.id, std::nullopt));
    QList<User> blocked = runTask(blocks.list());
    ASSERT_EQ(blocked.size(), 2);
    EXPECT_EQ(blocked[0].id, cy.id);
    EXPECT_EQ(blocked[1].id, bo.id);
    runTask(blocks.unblock(cy.id, std::nullopt));
    blocked = runTask(blocks.list());
    ASSERT_EQ(blocked.size(), 1);
    EXPECT_FALSE(backend.people().isBlocked(me.id, cy.id));
}

TEST_F(PeopleApiTest, AResponseOfAnotherFormIsLoggedAndFailsAsAnUnknownApiError) {
    // The status is 200, so the failure has to come from reading the body: the list holds a number
    // where a user object belongs.
    backend.failNext(testbackend::Fault::answering(u"/v1/blocks"_s, 200, QJsonDocument(json(R"({"users": [1]})"))));
    LogCapture log;
    try {
        runTask(BlocksApi(client).list());
        FAIL() << "a list of numbers was read";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::unknown);
    }
    EXPECT_TRUE(log.contains(u"blocks: unexpected response (FormatError)"_s));
    backend.failNext(testbackend::Fault::answering(u"/v1/users/%1"_s.arg(bo.id), 200, QJsonDocument(json(R"({"id": "2"})"))));
    EXPECT_THROW(runTask(UsersApi(client).getUser(bo.id)), ApiError);
    EXPECT_TRUE(log.contains(u"profile: unexpected response (FormatError)"_s));
}

TEST_F(PeopleApiTest, AReportSendsOnlyTheNarrowingIdsThatAreSetAndATrimmedNote) {
    const ReportsApi reports(client);
    // The note is only spaces, so it is empty once trimmed and its key must be left out of the
    // body.
    runTask(reports.send(ReportTarget{.userId = bo.id, .messageId = u"m9"_s}, ReportReason::abuse, u"   "_s, std::nullopt));
    runTask(reports.send(ReportTarget{.userId = bo.id, .postId = 4, .roomId = 8}, ReportReason::other, u"  spam links \n"_s, std::nullopt));
    const QList<QByteArray> bodies = backend.people().reports();
    ASSERT_EQ(bodies.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(bodies[0]).object();
    // Comparing whole objects also catches extra keys, such as a null postId sent for an id that
    // was not set.
    EXPECT_EQ(first, (QJsonObject{{u"userId"_s, bo.id}, {u"messageId"_s, u"m9"_s}, {u"reason"_s, u"ABUSE"_s}}));
    const QJsonObject second = QJsonDocument::fromJson(bodies[1]).object();
    EXPECT_EQ(second, (QJsonObject{{u"userId"_s, bo.id}, {u"postId"_s, 4}, {u"roomId"_s, 8}, {u"reason"_s, u"OTHER"_s}, {u"note"_s, u"spam links"_s}}));
    backend.addUser(testbackend::NewUser{u"gone@example.test"_s, {}, u"Gone"_s});
    try {
        // No user in this backend has the id 999. The server's own error code must reach the
        // caller through ApiError.
        runTask(reports.send(ReportTarget{.userId = 999}, ReportReason::spam, {}, std::nullopt));
        FAIL() << "a report about nobody was taken";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), u"USER_NOT_FOUND"_s);
    }
}

TEST(FriendSuggestionRecord, ReadsTheSuggestionAndFailsOnAValueOfTheWrongTypeNamingTheKey) {
    const FriendSuggestion full = FriendSuggestion::fromJson(json(R"({"id": 7, "displayName": "Anu", "mutualFriends": 3,
        "avatar": {"id": "av7", "url": "https://cdn/av7", "expiresAt": "2026-01-02T04:00:00Z"}})"));
    EXPECT_EQ(full.id, 7);
    EXPECT_EQ(full.displayName, u"Anu"_s);
    EXPECT_EQ(full.mutualFriends, 3);
    ASSERT_TRUE(full.avatar.has_value());
    EXPECT_EQ(full.avatar->id, u"av7"_s);
    // A count of 0 is a real value and is accepted. The two nullopts are the null name and the
    // missing avatar.
    EXPECT_EQ(FriendSuggestion::fromJson(json(R"({"id": 1, "mutualFriends": 0, "displayName": null})")),
              (FriendSuggestion{1, std::nullopt, std::nullopt, 0}));

    // The count is required here, unlike the counts in a user's stats, which default to 0. Numbers
    // with a fraction fail and are not cut down: 3.2 does not become 3, nor 7.9 become 7.
    const QList<std::pair<const char*, QString>> cases{
        {R"({"mutualFriends": 1})", u"id"_s},
        {R"({"id": "1", "mutualFriends": 1})", u"id"_s},
        {R"({"id": 1})", u"mutualFriends"_s},
        {R"({"id": 1, "mutualFriends": "2"})", u"mutualFriends"_s},
        {R"({"id": 1, "mutualFriends": 3.2})", u"mutualFriends"_s},
        {R"({"id": 7.9, "mutualFriends": 1})", u"id"_s},
        {R"({"id": 1, "mutualFriends": 2, "displayName": 5})", u"displayName"_s},
    };
    for (const auto& [text, key] : cases) {
        try {
            FriendSuggestion::fromJson(json(text));
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << text;
        } catch (const FormatError& error) {
            EXPECT_TRUE(error.message().contains(key)) << error.message().toStdString();
        }
    }
}

TEST_F(PeopleApiTest, AReportBodyKeepsItsKeysInTheirOrder) {
    runTask(ReportsApi(client).send(ReportTarget{.userId = bo.id, .messageId = u"m9"_s, .postId = 4, .commentId = 5, .roomId = 8},
                                    ReportReason::violence, u" threats "_s, std::nullopt));
    // Compares the raw bytes, because a QJsonObject keeps its keys sorted and would hide the order
    // in which they were sent.
    EXPECT_EQ(backend.people().reports().value(0),
              u"{\"userId\":%1,\"messageId\":\"m9\",\"postId\":4,\"commentId\":5,\"roomId\":8,\"reason\":\"VIOLENCE\",\"note\":\"threats\"}"_s
                  .arg(bo.id)
                  .toUtf8());
}

TEST_F(PeopleApiTest, SuggestionsAreFriendsOfFriendsMostInCommonFirstAndADismissalStays) {
    const qint64 dee = backend.addUser(testbackend::NewUser{u"dee@example.test"_s, {}, u"Dee"_s}).id;
    const qint64 eve = backend.addUser(testbackend::NewUser{u"eve@example.test"_s, {}, u"Eve"_s}).id;
    // With the fixture's me and bo, eve is reached through both bo and cy, which makes 2 in
    // common, and dee through bo alone, which makes 1. bo and cy also share friends with me but
    // are my friends already, so they are not suggested. dee is created before eve, so eve coming
    // first shows that the count decides.
    backend.people().befriend(bo.id, dee);
    backend.people().befriend(bo.id, eve);
    backend.people().befriend(bo.id, cy.id);
    backend.people().befriend(cy.id, eve);
    backend.people().befriend(me.id, cy.id);
    const UsersApi users(client);
    QList<FriendSuggestion> suggestions = runTask(users.suggestions());
    ASSERT_EQ(suggestions.size(), 2);
    EXPECT_EQ(suggestions[0], (FriendSuggestion{eve, u"Eve"_s, std::nullopt, 2}));
    EXPECT_EQ(suggestions[1].id, dee);
    runTask(users.dismissSuggestion(eve));
    // Asks the server again, so the dismissal has to be remembered there and not just in the
    // client.
    suggestions = runTask(users.suggestions());
    ASSERT_EQ(suggestions.size(), 1);
    EXPECT_EQ(suggestions[0].id, dee);

    // The entry has an id but lacks the required mutualFriends, so one bad entry fails the whole
    // list.
    backend.failNext(testbackend::Fault::answering(u"/v1/friends/suggestions"_s, 200, QJsonDocument(json(R"({"users": [{"id": 1}]})"))));
    LogCapture log;
    EXPECT_THROW(runTask(users.suggestions()), ApiError);
    EXPECT_TRUE(log.contains(u"suggestions: unexpected response (FormatError)"_s));
}

TEST_F(PeopleApiTest, AUserRecordShowsTheEmailOfFriendsOnlyAndTheFriendsCount) {
    // Gives bo a second friend next to me, hence the count of 2 below, while cy stays a stranger
    // to me.
    backend.people().befriend(bo.id, cy.id);
    const UsersApi users(client);
    const User friendRecord = runTask(users.getUser(bo.id));
    EXPECT_EQ(friendRecord.email, u"bo@example.test"_s);
    ASSERT_TRUE(friendRecord.stats.has_value());
    EXPECT_EQ(friendRecord.stats->friends, 2);
    EXPECT_FALSE(friendRecord.online);
    const User stranger = runTask(users.getUser(cy.id));
    EXPECT_EQ(stranger.email, std::nullopt);
    EXPECT_EQ(stranger.friendship, Friendship::none);
    EXPECT_EQ(runTask(users.getUser(me.id)).email, u"me@example.test"_s);
}
