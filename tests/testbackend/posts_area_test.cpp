/*
 * Checks how posts are seeded, listed in pages and refused on a bad cursor. The fixture makes two
 * befriended users, and call() sends each request with the reader's token, whether it goes to a
 * control path or to the public API. Tests create posts for the author through the control paths
 * and then follow the feed's cursor as a client would.
 */
#include "backend_answer.h"
#include "core/net/http_transport.h"
#include "people/people_area.h"
#include "support/fake_time.h"
#include "test_backend.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace ravolin;
using namespace ravolin::testbackend;
using namespace Qt::StringLiterals;

namespace {

using Answer = test::BackendAnswer;

// The posts area as a script and a client meet it: seeded through the control interface,
// read over HTTP with a user's bearer token.
class PostsAreaTest : public ::testing::Test {
protected:
    PostsAreaTest() {
        backend.start();
        // The transport needs the base URL of a running backend, so it is built after start() and
        // held by pointer.
        transport = std::make_unique<HttpTransport>(backend.baseUrl(), HttpTimeouts{}, time, time);
        reader = backend.addUser({u"reader@example.test"_s, {}, u"Reader"_s});
        author = backend.addUser({u"author@example.test"_s, {}, u"Author"_s});
        backend.people().befriend(reader.id, author.id);
        token = backend.issueSession(reader.id).accessToken;
    }

    Answer call(const char* method, const QString& path, std::optional<QJsonObject> body = std::nullopt,
                QList<std::pair<QString, QString>> query = {}) {
        const HttpHeaders headers{{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()}};
        return test::askBackend(*transport, HttpRequest{method, path, query, headers, body});
    }

    // The ids of a page's posts.
    static QList<qint64> idsOf(const Answer& page) {
        QList<qint64> ids;
        for (const QJsonValue& post : page.body.value(u"posts"_s).toArray()) {
            ids << post.toObject().value(u"id"_s).toInteger();
        }
        return ids;
    }

    std::shared_ptr<test::FakeTime> time = std::make_shared<test::FakeTime>();
    TestBackend backend{TestBackend::Options{{}, time, time, {}}};
    std::unique_ptr<HttpTransport> transport;
    SeededUser reader;
    SeededUser author;
    QString token;
};

} // namespace

TEST_F(PostsAreaTest, SeededPostsComePageByPageNewestFirstUntilTheCursorRunsOut) {
    const Answer seeded = call("POST", u"/_control/posts"_s, QJsonObject{{u"authorId"_s, author.id}, {u"text"_s, u"Hi"_s}, {u"count"_s, 5}});
    ASSERT_EQ(seeded.status, 201);
    const QJsonArray ids = seeded.body.value(u"ids"_s).toArray();
    ASSERT_EQ(ids.size(), 5);
    // A sixth post, newer than the other five. If it leaked into the feed, it would be the first
    // id seen.
    call("POST", u"/_control/posts"_s, QJsonObject{{u"authorId"_s, author.id}, {u"text"_s, u"Private"_s}, {u"visibility"_s, u"ONLY_ME"_s}});
    EXPECT_EQ(call("POST", u"/_control/posts/settings"_s, QJsonObject{{u"pageSize"_s, 2}}).status, 204);
    // The refused size must leave the earlier setting of 2 in force, or the page count below would
    // differ.
    EXPECT_EQ(call("POST", u"/_control/posts/settings"_s, QJsonObject{{u"pageSize"_s, 0}}).status, 400);

    QList<qint64> seen;
    QList<std::pair<QString, QString>> query;
    int pages = 0;
    for (;; ++pages) {
        const Answer page = call("GET", u"/v1/feed"_s, std::nullopt, query);
        ASSERT_EQ(page.status, 200);
        seen << idsOf(page);
        // The last page must carry an explicit null. A missing key is undefined rather than null,
        // so it would fail the isDouble() check instead of ending the loop.
        const QJsonValue next = page.body.value(u"next"_s);
        if (next.isNull()) {
            break;
        }
        ASSERT_TRUE(next.isDouble());
        query = {{u"before"_s, QString::number(next.toInteger())}};
    }
    // The break skips the last increment, hence the plus one. Five posts at two a page come as 2,
    // 2 and 1: pages stops at 2 after three requests.
    EXPECT_EQ(pages + 1, 3);
    EXPECT_EQ(seen, (QList<qint64>{ids[4].toInteger(), ids[3].toInteger(), ids[2].toInteger(), ids[1].toInteger(),
                                   ids[0].toInteger()}))
        << "a friend's own posts stay out of the feed";
}

TEST_F(PostsAreaTest, ACursorOfAnotherFormIsRefused) {
    EXPECT_EQ(call("GET", u"/v1/feed"_s, std::nullopt, {{u"before"_s, u"soon"_s}}).status, 400);
    // A plain number is a valid cursor for the feed but not for the saved list. The call without a
    // cursor shows that the path itself works.
    EXPECT_EQ(call("GET", u"/v1/me/saved"_s, std::nullopt, {{u"before"_s, u"12"_s}}).status, 400);
    EXPECT_EQ(call("GET", u"/v1/me/saved"_s).status, 200);
}
