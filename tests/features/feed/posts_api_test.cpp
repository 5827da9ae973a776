/*
 * Checks the client side of the posts API against the test backend, in both directions. Fixed
 * answers go in as JSON and must come out as typed posts or fail as a whole; calls go out and are
 * compared with the queries and bodies the backend recorded. The later tests let the backend
 * answer by its own rules and look at its error codes, at repeated likes and saves, and at who may
 * delete a comment. Each call builds a PostsApi over a signed-in app's client, so the client used
 * decides whose view is tested.
 */
#include "features/feed/feed_fixture.h"
#include "features/feed/posts_api.h"
#include "posts/posts_area.h"
#include "support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using testbackend::Fault;

// Takes the object by value, so the base post shared by the cases stays as it was. An existing key
// is overwritten.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value) {
    object.insert(key, value);
    return object;
}

QJsonObject without(QJsonObject object, const QString& key) {
    object.remove(key);
    return object;
}

QJsonObject link(const QString& id) {
    return QJsonObject{{u"id"_s, id}, {u"url"_s, u"https://cdn.example/"_s + id}, {u"expiresAt"_s, u"2026-01-01T13:00:00Z"_s}};
}

// An undefined kind leaves the key out, which differs from sending null. The duration is present
// for each kind.
QJsonObject media(const QJsonValue& kind) {
    QJsonObject item{{u"image"_s, link(u"i"_s)}, {u"thumb"_s, link(u"t"_s)}, {u"durationMs"_s, 1500}};
    if (!kind.isUndefined()) {
        item.insert(u"kind"_s, kind);
    }
    return item;
}

// As with media, an undefined postId leaves the key out. The author has nothing but an id, so a
// comment must read without the author's name.
QJsonObject comment(const QJsonValue& postId) {
    QJsonObject item{{u"id"_s, 5},
                     {u"author"_s, QJsonObject{{u"id"_s, 2}}},
                     {u"replyTo"_s, QJsonValue()},
                     {u"text"_s, u"Nice"_s},
                     {u"createdAt"_s, u"2026-01-01T10:05:00Z"_s},
                     {u"mine"_s, false},
                     {u"canDelete"_s, true}};
    if (!postId.isUndefined()) {
        item.insert(u"postId"_s, postId);
    }
    return item;
}

class PostsApiTest : public FeedFixture {
protected:
    PostsApi api() { return PostsApi(app->client); }
};

// One answer of the server and what the feed makes of it; without check, the whole
// answer must fail to read.
struct ReadCase {
    const char* what;
    QString path;
    QJsonObject answer;
    // The cursor is passed as a JSON value because the feed's is a number and the saved posts' is
    // text; null stands for no further page.
    std::function<void(const QList<Post>& posts, const QJsonValue& next)> check;
};

TEST_F(PostsApiTest, ReadsPagesStrictlyAndAnAnswerThatDoesNotReadFailsWhole) {
    // Each case changes one or two fields of this valid post, so a failure to read can be traced
    // to that change.
    const QJsonObject base = postJson(1, bo.id);
    const QString feed = u"/v1/feed"_s;
    const QString saved = u"/v1/me/saved"_s;
    const QList<ReadCase> cases{
        {"visibility", feed,
         pageJson({with(base, u"visibility"_s, u"FRIENDS"_s), with(base, u"visibility"_s, u"friends"_s),
                   with(base, u"visibility"_s, u""_s), without(base, u"visibility"_s), with(base, u"visibility"_s, u"ONLY_ME"_s)},
                  QJsonValue()),
         [](const QList<Post>& posts, const QJsonValue&) {
             // Lower case and a missing key read as friends, just like FRIENDS. The ASSERT leaves
             // only this lambda, but that is enough to protect the indexing below.
             ASSERT_EQ(posts.size(), 5);
             for (int i = 0; i < 4; ++i) {
                 EXPECT_EQ(posts[i].visibility, PostVisibility::friends) << i;
             }
             EXPECT_EQ(posts[4].visibility, PostVisibility::onlyMe);
         }},
        {"kind", feed,
         pageJson({with(base, u"images"_s, QJsonArray{media(u"IMAGE"_s), media(u"image"_s), media(QJsonValue::Undefined), media(u"VIDEO"_s)})},
                  QJsonValue()),
         [](const QList<Post>& posts, const QJsonValue&) {
             // The third item has no kind and counts as an image. Upper and lower case are read
             // alike.
             ASSERT_EQ(posts.size(), 1);
             ASSERT_EQ(posts[0].images.size(), 4);
             EXPECT_EQ(posts[0].images[0].kind, PostMediaKind::image);
             EXPECT_EQ(posts[0].images[1].kind, PostMediaKind::image);
             EXPECT_EQ(posts[0].images[2].kind, PostMediaKind::image);
             EXPECT_EQ(posts[0].images[3].kind, PostMediaKind::video);
             EXPECT_EQ(posts[0].images[3].durationMs, 1500);
         }},
        {"saved missing or null", feed,
         pageJson({without(base, u"saved"_s), with(base, u"saved"_s, QJsonValue()), with(base, u"saved"_s, true)}, QJsonValue()),
         [](const QList<Post>& posts, const QJsonValue&) {
             ASSERT_EQ(posts.size(), 3);
             EXPECT_FALSE(posts[0].saved);
             EXPECT_FALSE(posts[1].saved);
             EXPECT_TRUE(posts[2].saved);
         }},
        {"id 12.0, no text, next as a number", feed, pageJson({with(with(base, u"id"_s, 12.0), u"text"_s, QJsonValue())}, 7),
         [](const QList<Post>& posts, const QJsonValue& next) {
             // A whole number written as 12.0 is accepted as an id, and a null text becomes no
             // text at all instead of failing the page.
             ASSERT_EQ(posts.size(), 1);
             EXPECT_EQ(posts[0].id, 12);
             EXPECT_FALSE(posts[0].text.has_value());
             EXPECT_EQ(next.toInteger(), 7);
         }},
        {"a comment of another post", feed, pageJson({with(base, u"comments"_s, QJsonArray{comment(999)})}, QJsonValue()),
         [](const QList<Post>& posts, const QJsonValue&) {
             // The comment names post 999 but sits in post 1. The postId has to be there and be a
             // number, as the failing cases below show, yet it is not compared with the post
             // around it.
             ASSERT_EQ(posts.size(), 1);
             ASSERT_EQ(posts[0].comments.size(), 1);
             EXPECT_EQ(posts[0].comments[0].text, u"Nice"_s);
             EXPECT_TRUE(posts[0].comments[0].canDelete);
         }},
        {"a saved cursor as text", saved, pageJson({base}, u"opaque=="_s),
         [](const QList<Post>& posts, const QJsonValue& next) {
             EXPECT_EQ(posts.size(), 1);
             EXPECT_EQ(next.toString(), u"opaque=="_s);
         }},
        {"a comment without postId", feed, pageJson({with(base, u"comments"_s, QJsonArray{comment(QJsonValue::Undefined)})}, QJsonValue()), {}},
        {"a comment with postId as text", feed, pageJson({with(base, u"comments"_s, QJsonArray{comment(u"1"_s)})}, QJsonValue()), {}},
        {"a feed cursor as text", feed, pageJson({base}, u"7"_s), {}},
        {"a saved cursor as a number", saved, pageJson({base}, 7), {}},
        {"no posts", feed, QJsonObject{{u"next"_s, QJsonValue()}}, {}},
        {"a post without likers", feed, pageJson({without(base, u"likers"_s)}, QJsonValue()), {}},
        {"mine as text", feed, pageJson({with(base, u"mine"_s, u"true"_s)}, QJsonValue()), {}},
        {"a time that is no time", feed, pageJson({with(base, u"createdAt"_s, u"today"_s)}, QJsonValue()), {}},
    };
    // A case with a check must read and one without must throw, so both branches test whether
    // check is set: after a successful read it has to be, in the catch it must not be.
    for (const ReadCase& row : cases) {
        SCOPED_TRACE(row.what);
        backend.failNext(Fault::answering(row.path, 200, QJsonDocument(row.answer)));
        LogCapture log;
        try {
            if (row.path == saved) {
                const SavedPostsPageResponse page = runTask(api().savedPage(std::nullopt));
                // Has to come before the call, since calling an empty std::function throws
                // std::bad_function_call, which the catch below does not take.
                ASSERT_TRUE(bool(row.check)) << "read an answer that must fail";
                row.check(page.posts, page.next ? QJsonValue(*page.next) : QJsonValue());
            } else {
                const PostsPageResponse page = runTask(api().feedPage(std::nullopt));
                ASSERT_TRUE(bool(row.check)) << "read an answer that must fail";
                row.check(page.posts, page.next ? QJsonValue(*page.next) : QJsonValue());
            }
        } catch (const ApiError& error) {
            ASSERT_FALSE(bool(row.check)) << qPrintable(error.toString());
            // The HTTP answer was a 200, so the error carries neither status nor code. What went
            // wrong shows only in the log.
            EXPECT_EQ(error.kind(), ApiErrorKind::unknown);
            EXPECT_FALSE(error.status().has_value());
            EXPECT_FALSE(error.code().has_value());
            EXPECT_TRUE(log.contains(u"feed: unexpected response (FormatError)"_s)) << qPrintable(log.joined());
        }
    }
}

TEST_F(PostsApiTest, CursorsAndBodiesReachTheServerAsWritten) {
    // No cursor: no query at all; a cursor goes back exactly as it came.
    runTask(api().feedPage(std::nullopt));
    runTask(api().feedPage(1234));
    runTask(api().userPostsPage(bo.id, 99));
    const auto feedRequests = backend.received(u"/v1/feed"_s);
    ASSERT_EQ(feedRequests.size(), 2);
    EXPECT_EQ(feedRequests[0].query, QString());
    EXPECT_EQ(feedRequests[1].query, u"before=1234"_s);
    EXPECT_EQ(backend.received(u"/v1/users/%1/posts"_s.arg(bo.id)).value(0).query, u"before=99"_s);

    // Four saved posts do not fit on one page, so the first answer brings a cursor to send back.
    for (const qint64 id : {addPost(me.id, u"a"_s), addPost(me.id, u"b"_s), addPost(me.id, u"c"_s), addPost(me.id, u"d"_s)}) {
        backend.posts().save(id, me.id);
    }
    const SavedPostsPageResponse first = runTask(api().savedPage(std::nullopt));
    ASSERT_TRUE(first.next.has_value());
    const SavedPostsPageResponse second = runTask(api().savedPage(first.next));
    EXPECT_EQ(first.posts.size() + second.posts.size(), 4);
    EXPECT_FALSE(second.next.has_value());
    EXPECT_EQ(backend.received(u"/v1/me/saved"_s).value(1).query, u"before="_s + *first.next);

    // Bodies keep their key order; without text there is no "text", and no media is an
    // empty list, which the server refuses as an empty post.
    try {
        runTask(api().createPost(CancelToken(), {}, std::nullopt, PostVisibility::friends));
        FAIL() << "an empty post was published";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), u"INVALID_POST"_s);
    }
    const QString photo = uploadPhoto(*app);
    const QString thumb = uploadPhoto(*app);
    const Post published = runTask(api().createPost(CancelToken(), {{photo, thumb}}, u"Hello"_s, PostVisibility::onlyMe));
    const auto created = backend.received(u"/v1/posts"_s);
    // The refused post is counted too, which makes it entry 0 and the published one entry 1. Posts
    // made with addPost do not appear here, as they never went through this path.
    ASSERT_EQ(created.size(), 2);
    EXPECT_EQ(created[0].body, R"({"visibility":"FRIENDS","images":[]})");
    // Compared as raw bytes, so key order and spacing count as well. Parsing both sides first
    // would hide a change in either.
    EXPECT_EQ(created[1].body, u"{\"text\":\"Hello\",\"visibility\":\"ONLY_ME\",\"images\":[{\"imageId\":\"%1\",\"thumbId\":\"%2\"}]}"_s
                                   .arg(photo, thumb)
                                   .toUtf8());
    EXPECT_EQ(created[1].header("content-type"), QByteArrayLiteral("application/json"));
    EXPECT_EQ(published.visibility, PostVisibility::onlyMe);
    EXPECT_TRUE(published.mine);
    ASSERT_EQ(published.images.size(), 1);
    EXPECT_EQ(published.images[0].image.id, photo);
    EXPECT_EQ(published.images[0].thumb.id, thumb);

    const QString commentsPath = u"/v1/posts/%1/comments"_s.arg(published.id);
    const PostComment plain = runTask(api().createComment(published.id, u"First"_s, std::nullopt));
    // The request names only the user's id, while the answer comes back with the name: the server
    // fills in whom the reply is for.
    const PostComment answer = runTask(api().createComment(published.id, u"Second"_s, bo.id));
    const auto sent = backend.received(commentsPath);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].body, R"({"text":"First"})");
    EXPECT_EQ(sent[1].body, u"{\"text\":\"Second\",\"replyToUserId\":%1}"_s.arg(bo.id).toUtf8());
    EXPECT_TRUE(plain.mine);
    EXPECT_FALSE(plain.replyTo.has_value());
    ASSERT_TRUE(answer.replyTo.has_value());
    EXPECT_EQ(answer.replyTo->displayNameOrEmpty(), u"Bo"_s);
}

// What the server refuses, and the codes the feed reacts to.
TEST_F(PostsApiTest, TheServerRefusesWhatItMustWithTheFeedsCodes) {
    // Turns the outcome of a call into text, so that success, an error without a code and an error
    // with one can be compared in the same way.
    const auto codeOf = [](auto task) -> QString {
        try {
            runTask(std::move(task));
        } catch (const ApiError& error) {
            return error.code().value_or(u"(none)"_s);
        }
        return u"(accepted)"_s;
    };
    const QString photo = uploadPhoto(*app);
    const auto bosApp = signIn(bo);
    // Uploaded in Bo's session and then used in mine. The server answers as if the file did not
    // exist.
    const QString bosPhoto = uploadPhoto(*bosApp);
    const QString longest = QString(2000, QChar(u'a'));
    // Code points count, not UTF-16 units: 2000 emoji are 4000 units and still fit.
    QString emoji;
    for (int i = 0; i < 2000; ++i) {
        emoji += QString::fromUcs4(U"\U0001F600", 1);
    }
    const QList<PostMediaIds> eleven(11, PostMediaIds{photo, photo});
    // Each case is a function, so its request is sent when the loop reaches it and not while the
    // table is being built.
    const QList<std::pair<const char*, std::function<QString()>>> cases{
        {"2000 characters", [&] { return codeOf(api().createPost(CancelToken(), {}, longest, PostVisibility::friends)); }},
        {"2000 emoji", [&] { return codeOf(api().createPost(CancelToken(), {}, emoji, PostVisibility::friends)); }},
        {"2001 characters", [&] { return codeOf(api().createPost(CancelToken(), {}, longest + u"a"_s, PostVisibility::friends)); }},
        {"blank", [&] { return codeOf(api().createPost(CancelToken(), {}, u"  \n "_s, PostVisibility::friends)); }},
        {"11 media", [&] { return codeOf(api().createPost(CancelToken(), eleven, std::nullopt, PostVisibility::friends)); }},
        {"another's upload", [&] { return codeOf(api().createPost(CancelToken(), {{bosPhoto, bosPhoto}}, std::nullopt, PostVisibility::friends)); }},
        {"an empty comment", [&] { return codeOf(api().createComment(addPost(me.id, u"p"_s), u" "_s, std::nullopt)); }},
        {"a comment of 501", [&] { return codeOf(api().createComment(addPost(me.id, u"p"_s), QString(501, u'c'), std::nullopt)); }},
        {"a stranger's post", [&] { return codeOf(api().post(addPost(cy.id, u"p"_s))); }},
        {"a friend's own post", [&] { return codeOf(api().post(addPost(bo.id, u"p"_s, u"ONLY_ME"_s))); }},
        {"a comment that is gone", [&] { return codeOf(api().deleteComment(424242)); }},
    };
    // Matched to the cases by position, so a new case needs its code at the same index. Text of
    // 2000 characters passes and 2001 fails. A post the viewer may not see gives the same
    // POST_NOT_FOUND as a deleted one, which does not reveal that it exists.
    const QStringList expected{u"(accepted)"_s,      u"(accepted)"_s,     u"INVALID_POST"_s,   u"INVALID_POST"_s,
                               u"INVALID_POST"_s,    u"MEDIA_NOT_FOUND"_s, u"INVALID_COMMENT"_s, u"INVALID_COMMENT"_s,
                               u"POST_NOT_FOUND"_s,  u"POST_NOT_FOUND"_s,  u"COMMENT_NOT_FOUND"_s};
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].second(), expected[i]) << cases[i].first;
    }

    // A post the server lost answers POST_NOT_FOUND, to a read and to a second delete.
    const qint64 mine = addPost(me.id, u"soon gone"_s);
    runTask(api().deletePost(mine));
    EXPECT_EQ(codeOf(api().post(mine)), u"POST_NOT_FOUND"_s);
    EXPECT_EQ(codeOf(api().deletePost(mine)), u"POST_NOT_FOUND"_s);
    EXPECT_TRUE(isPostNotFound(postNotFoundError()));
    // The error made on the client has to match the server's in status and code, because tests
    // compare a lost post with it by its text.
    EXPECT_EQ(postNotFoundError().toString(), u"ApiError(ApiErrorKind.http, 404, POST_NOT_FOUND)"_s);
}

// Each call is made twice. A server that counted calls would report 2 likes after the first loop,
// and the repeated unlike and unsave must succeed though nothing is left to undo.
TEST_F(PostsApiTest, LikesAndSavesAreIdempotentAndEachPostCarriesTheViewersFlags) {
    const qint64 bos = addPost(bo.id, u"Bo's"_s);
    for (int i = 0; i < 2; ++i) {
        runTask(api().setLiked(bos, true));
        runTask(api().save(bos));
    }
    Post read = runTask(api().post(bos));
    EXPECT_EQ(read.likeCount, 1);
    EXPECT_TRUE(read.likedByMe);
    EXPECT_TRUE(read.saved);
    EXPECT_FALSE(read.mine);
    ASSERT_EQ(read.likers.size(), 1);
    EXPECT_EQ(read.likers[0].displayNameOrEmpty(), u"Me"_s);
    for (int i = 0; i < 2; ++i) {
        runTask(api().setLiked(bos, false));
        runTask(api().unsave(bos));
    }
    read = runTask(api().post(bos));
    EXPECT_EQ(read.likeCount, 0);
    EXPECT_FALSE(read.likedByMe);
    EXPECT_FALSE(read.saved);

    // Comments: oldest first in the list, the last three on the post; the post's author
    // may delete any of them, a commenter only their own.
    for (const char* text : {"one", "two", "three", "four"}) {
        runTask(api().createComment(bos, QString::fromLatin1(text), std::nullopt));
    }
    const QList<PostComment> comments = runTask(api().comments(bos));
    ASSERT_EQ(comments.size(), 4);
    EXPECT_EQ(comments.first().text, u"one"_s);
    read = runTask(api().post(bos));
    EXPECT_EQ(read.commentCount, 4);
    ASSERT_EQ(read.comments.size(), 3);
    EXPECT_EQ(read.comments.first().text, u"two"_s);
    const auto bosApp = signIn(bo);
    const QList<PostComment> seenByBo = runTask(PostsApi(bosApp->client).comments(bos));
    EXPECT_TRUE(seenByBo.first().canDelete);
    EXPECT_FALSE(seenByBo.first().mine);
    const qint64 mine = addPost(me.id, u"mine"_s);
    const PostComment bosComment = runTask(PostsApi(bosApp->client).createComment(mine, u"hi"_s, std::nullopt));
    const qint64 onBos = backend.posts().addComment(bos, cy.id, u"Cy's"_s);
    try {
        runTask(api().deleteComment(onBos));
        ADD_FAILURE() << "a comment was deleted by someone who wrote neither it nor its post";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status(), 403);
    }
    // The opposite case, Bo's comment under my post: owning the post is enough to delete it, and
    // the count drops back to 0.
    runTask(api().deleteComment(bosComment.id));
    EXPECT_EQ(runTask(api().post(mine)).commentCount, 0);
}

} // namespace
} // namespace ravolin::test
