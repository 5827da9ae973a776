/*
 * Keeps posts with their media, likes, saves and comments in SQLite and answers the API's post
 * routes as JSON. A user's request passes through requireUser, which supplies the caller; an SQL
 * condition then decides which posts that caller sees, and a Renderer turns the rows into the
 * caller's view of them. Lists are paged by key: a query fetches one row more than a page, pageOf
 * turns the surplus into a cursor, and the client sends it back as "before". The control routes
 * and the small helpers near the end write directly, without the visibility check, which suits
 * filling in test data.
 */
#include "posts/posts_area.h"

#include "media/media_area.h"
#include "server/backend_request.h"
#include "users/account_store.h"
#include "users/users_area.h"

#include <QHash>
#include <QJsonArray>

namespace ravolin::testbackend {

using namespace Qt::StringLiterals;

namespace {

// Ids come from SQLite's rowid, and without AUTOINCREMENT the highest id can be given out again
// once its row is deleted. The unique pairs in post_likes and post_saves are what INSERT OR IGNORE
// relies on to make a repeated like or save do nothing.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS posts(
  id INTEGER PRIMARY KEY,
  author_id INTEGER NOT NULL,
  text TEXT,
  visibility TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS posts_by_author ON posts(author_id, id);
CREATE TABLE IF NOT EXISTS post_media(
  post_id INTEGER NOT NULL,
  position INTEGER NOT NULL,
  image_id TEXT NOT NULL,
  thumb_id TEXT NOT NULL,
  PRIMARY KEY(post_id, position));
CREATE TABLE IF NOT EXISTS post_likes(
  post_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  PRIMARY KEY(post_id, user_id));
CREATE TABLE IF NOT EXISTS post_saves(
  id INTEGER PRIMARY KEY,
  post_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  UNIQUE(post_id, user_id));
CREATE TABLE IF NOT EXISTS post_comments(
  id INTEGER PRIMARY KEY,
  post_id INTEGER NOT NULL,
  author_id INTEGER NOT NULL,
  reply_to INTEGER,
  text TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS post_comments_by_post ON post_comments(post_id, id);
)sql";

// Whether viewer ?1 sees post p: its author, or a friend of the author when friends may.
const QByteArray kVisibleToViewer = QByteArrayLiteral(
    "(p.author_id = ?1 OR (p.visibility = 'FRIENDS' AND EXISTS (SELECT 1 FROM friendships f WHERE f.user_id = ?1 "
    "AND f.friend_id = p.author_id)))");
// The pages: post id and cursor key of each row, newest first, one row more than a page.
const QByteArray kFeedQuery = "SELECT p.id, p.id FROM posts p WHERE " + kVisibleToViewer +
                              " AND (?2 IS NULL OR p.id < ?2) ORDER BY p.id DESC LIMIT ?3";
// The user whose posts are listed is ?4, so ?1 to ?3 mean viewer, cursor and limit in the three
// page queries alike. These strings are joined during static initialization in order of
// definition, so kVisibleToViewer has to stay above them.
const QByteArray kUserPostsQuery = "SELECT p.id, p.id FROM posts p WHERE p.author_id = ?4 AND " + kVisibleToViewer +
                                   " AND (?2 IS NULL OR p.id < ?2) ORDER BY p.id DESC LIMIT ?3";
// The cursor key here is the id of the save, not of the post, so the list runs by when a post was
// saved. A save whose post the viewer may no longer see is passed over but keeps its row, and
// shows again if the post becomes visible again.
const QByteArray kSavedQuery = "SELECT s.post_id, s.id FROM post_saves s JOIN posts p ON p.id = s.post_id WHERE s.user_id = ?1 AND " +
                               kVisibleToViewer + " AND (?2 IS NULL OR s.id < ?2) ORDER BY s.id DESC LIMIT ?3";
// Here ?2 is the post id, not a cursor as in the page queries.
const QByteArray kVisiblePostQuery = "SELECT 1 FROM posts p WHERE p.id = ?2 AND " + kVisibleToViewer;

// The longest post and comment, in code points after trimming.
constexpr qsizetype kMaxPostText = 2000;
constexpr qsizetype kMaxCommentText = 500;
// The most photos and videos of one post.
constexpr qsizetype kMaxPostMedia = 10;
// Likers and comments a post carries along.
constexpr int kPreviewSize = 3;

// The audiences a post may have.
const QStringList kVisibilities{u"FRIENDS"_s, u"ONLY_ME"_s};

// Counts through UCS-4 so that a character stored as a surrogate pair counts once, not twice. "
// hi " gives 2, and text of nothing but spaces gives 0, which the callers treat as no text.
qsizetype codePoints(const QString& text) {
    return text.trimmed().toUcs4().size();
}

// The :id of the route, which is a post, a user or a comment depending on the route. "12" gives
// 12; "abc" is refused with 400 before the database is asked, unlike a number that matches
// nothing.
qint64 idParam(const BackendRequest& request) {
    bool ok = false;
    const qint64 id = request.params.value(u"id"_s).toLongLong(&ok);
    if (!ok) {
        throw BackendFailure(400, u"BAD_REQUEST"_s, u"id must be a number"_s);
    }
    return id;
}

// The "before" query as a number, or none without it.
SqlValue numberCursor(const BackendRequest& request) {
    // A null binds to ?2 and switches off the "older than" condition, giving the first page. An
    // empty "before=" counts as present and fails as a number, so it is refused rather than read
    // as the first page.
    if (!request.query.hasQueryItem(u"before"_s)) {
        return nullptr;
    }
    bool ok = false;
    const qint64 before = request.query.queryItemValue(u"before"_s).toLongLong(&ok);
    if (!ok) {
        throw BackendFailure(400, u"BAD_REQUEST"_s, u"before must be a number"_s);
    }
    return before;
}

// The saved posts' cursor: a text that says nothing to the client.
QString savedCursor(qint64 saveId) {
    // Save 42 becomes "saved:42" and then "c2F2ZWQ6NDI". The URL alphabet without padding lets it
    // stand in a query without escaping.
    return QString::fromLatin1(
        ("saved:" + QByteArray::number(saveId)).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Undoes savedCursor; the prefix and this check have to change together. Null means the first
// page, as in numberCursor.
SqlValue savedCursorValue(const BackendRequest& request) {
    if (!request.query.hasQueryItem(u"before"_s)) {
        return nullptr;
    }
    const auto decoded = QByteArray::fromBase64Encoding(request.query.queryItemValue(u"before"_s).toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    bool ok = false;
    // Skips the six characters of "saved:" before the prefix itself has been checked; the number
    // counts only once the test below has passed, so a plain post id or another text ends in a
    // 400.
    const qint64 saveId = decoded ? decoded.decoded.mid(6).toLongLong(&ok) : 0;
    if (!decoded || !decoded.decoded.startsWith("saved:") || !ok) {
        throw BackendFailure(400, u"BAD_REQUEST"_s, u"before is not a cursor of this list"_s);
    }
    return saveId;
}

// {id, url, expiresAt} of a rendered media object.
QJsonObject linkOf(const QJsonObject& rendered) {
    return QJsonObject{{u"id"_s, rendered.value(u"id"_s)},
                       {u"url"_s, rendered.value(u"url"_s)},
                       {u"expiresAt"_s, rendered.value(u"expiresAt"_s)}};
}

} // namespace

// The API form of posts and comments for one viewer; authors are read once per answer.
class PostsArea::Renderer {
public:
    // Meant to live for one answer: the authors it has read are never refreshed, so one kept
    // longer would go on showing an old name or avatar.
    Renderer(PostsArea& area, qint64 viewerId) : m_area(area), m_db(area.m_db), m_viewerId(viewerId) {}

    // Serves post authors, likers, commenters and the users replied to, so somebody who appears in
    // several of these roles costs one account lookup. Returns a copy, which stays valid when a
    // later insert rearranges the hash.
    QJsonObject author(qint64 userId) {
        const auto found = m_authors.constFind(userId);
        if (found != m_authors.cend()) {
            return *found;
        }
        const QJsonObject account = m_area.m_accounts.account(userId);
        const QJsonObject made{{u"id"_s, userId},
                               {u"displayName"_s, account.value(u"displayName"_s)},
                               {u"avatar"_s, account.value(u"avatar"_s)}};
        m_authors.insert(userId, made);
        return made;
    }

    // Reads the row by position, so a query that feeds it has to select these five columns in this
    // order. The post's author is passed in because the row doesn't hold it and canDelete needs
    // it.
    QJsonObject comment(const BackendDatabase::Row& row, qint64 postId, qint64 postAuthorId) {
        // Columns: id, author_id, reply_to, text, created_at.
        const qint64 authorId = row.integer(1);
        // canDelete follows the rule deleteComment enforces. If user 7 reads a comment by user 9
        // on 7's own post, mine is false and canDelete is true.
        return QJsonObject{{u"id"_s, row.integer(0)},
                           {u"postId"_s, postId},
                           {u"author"_s, author(authorId)},
                           {u"replyTo"_s, row.isNull(2) ? QJsonValue(QJsonValue::Null) : QJsonValue(author(row.integer(2)))},
                           {u"text"_s, row.text(3)},
                           {u"createdAt"_s, row.text(4)},
                           {u"mine"_s, authorId == m_viewerId},
                           {u"canDelete"_s, authorId == m_viewerId || postAuthorId == m_viewerId}};
    }

    // The post must exist, since the first row is taken without a look at whether there is one.
    // Visibility isn't checked here either: callers pass ids that came from a visibility query or
    // from a post just added.
    QJsonObject post(qint64 postId) {
        const auto rows = m_db.query("SELECT author_id, text, visibility, created_at FROM posts WHERE id = ?", {postId});
        const BackendDatabase::Row& row = rows.front();
        const qint64 authorId = row.integer(0);
        QJsonArray media;
        for (const auto& item : m_db.query("SELECT image_id, thumb_id FROM post_media WHERE post_id = ? ORDER BY position", {postId})) {
            const QJsonObject image = m_area.m_media.render(item.text(0), std::nullopt);
            const QJsonObject thumb = m_area.m_media.render(item.text(1), std::nullopt);
            // Whatever isn't a VIDEO is given out as an IMAGE. The kind and duration come from the
            // main object, not the thumbnail; if it has no durationMs, the value is undefined and
            // QJsonObject leaves the key out.
            media.append(QJsonObject{{u"kind"_s, image.value(u"kind"_s) == u"VIDEO"_s ? u"VIDEO"_s : u"IMAGE"_s},
                                     {u"image"_s, linkOf(image)},
                                     {u"thumb"_s, linkOf(thumb)},
                                     {u"durationMs"_s, image.value(u"durationMs"_s)}});
        }
        QJsonArray likers;
        // post_likes has no id column of its own, so SQLite's implicit rowid gives the order of
        // liking. After likes by 4, 5, 6 and 7 the preview is 7, 6, 5; a repeated like is ignored
        // and doesn't move its user forward.
        for (const auto& liker : m_db.query("SELECT user_id FROM post_likes WHERE post_id = ? ORDER BY rowid DESC LIMIT ?",
                                            {postId, qint64(kPreviewSize)})) {
            likers.append(author(liker.integer(0)));
        }
        QJsonArray comments;
        // Takes the newest few but shows them oldest first. With comments 1 to 5 the query gives
        // 5, 4, 3, and prepending turns that into 3, 4, 5, the same direction as the full comment
        // list.
        for (const auto& comment : m_db.query("SELECT id, author_id, reply_to, text, created_at FROM post_comments "
                                              "WHERE post_id = ? ORDER BY id DESC LIMIT ?",
                                              {postId, qint64(kPreviewSize)})) {
            comments.prepend(this->comment(comment, postId, authorId));
        }
        // The two counts cover the whole tables, so they can exceed the lengths of the likers and
        // comments previews beside them.
        return QJsonObject{
            {u"id"_s, postId},
            {u"author"_s, author(authorId)},
            {u"text"_s, row.isNull(1) ? QJsonValue(QJsonValue::Null) : QJsonValue(row.text(1))},
            {u"visibility"_s, row.text(2)},
            {u"createdAt"_s, row.text(3)},
            {u"images"_s, media},
            {u"likeCount"_s, count("SELECT COUNT(*) FROM post_likes WHERE post_id = ?", postId)},
            {u"likedByMe"_s, m_area.isLiked(postId, m_viewerId)},
            {u"likers"_s, likers},
            {u"commentCount"_s, count("SELECT COUNT(*) FROM post_comments WHERE post_id = ?", postId)},
            {u"comments"_s, comments},
            {u"mine"_s, authorId == m_viewerId},
            {u"saved"_s, m_area.isSaved(postId, m_viewerId)},
        };
    }

private:
    // The statement needs exactly one placeholder. COUNT(*) without grouping gives a row even when
    // nothing matches, so front() is valid for a post without likes or comments.
    qint64 count(const char* sql, qint64 postId) { return m_db.query(sql, {postId}).front().integer(0); }

    PostsArea& m_area;
    BackendDatabase& m_db;
    qint64 m_viewerId;
    QHash<qint64, QJsonObject> m_authors;
};

PostsArea::PostsArea(BackendDatabase& database, AccountStore& accounts, UsersArea& users, MediaArea& media, Clock& clock)
    : m_db(database), m_accounts(accounts), m_users(users), m_media(media), m_clock(clock) {
    // IF NOT EXISTS lets this run on a database that already holds posts and keep them. The
    // friendships table that the visibility condition reads is not created here, so it has to
    // exist before the first list or visibility check.
    m_db.executeScript(kSchema);
}

void PostsArea::addRoutes(Router& router) {
    // Adapts a member function to a route for signed-in users. The handler is captured by value
    // because it is called long after this lambda is gone; "this" is captured too, so the area
    // must outlive the router's use of these routes.
    const auto route = [this, &router](const QString& method, const QString& pattern, auto handler) {
        router.add(method, pattern, m_users.requireUser([this, handler](const BackendRequest& request, const Caller& caller) {
                       return (this->*handler)(request, caller.userId);
                   }));
    };
    route(u"GET"_s, u"/v1/feed"_s, &PostsArea::feed);
    route(u"GET"_s, u"/v1/users/:id/posts"_s, &PostsArea::userPosts);
    route(u"GET"_s, u"/v1/me/saved"_s, &PostsArea::saved);
    route(u"POST"_s, u"/v1/posts"_s, &PostsArea::create);
    route(u"DELETE"_s, u"/v1/posts/:id"_s, &PostsArea::deletePost);
    route(u"POST"_s, u"/v1/posts/:id/comments"_s, &PostsArea::createComment);
    route(u"DELETE"_s, u"/v1/comments/:id"_s, &PostsArea::deleteComment);
    router.add(u"GET"_s, u"/v1/posts/:id"_s, m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   const qint64 postId = visiblePost(request, caller.userId);
                   return BackendResponse::json(QJsonObject{{u"post"_s, Renderer(*this, caller.userId).post(postId)}});
               }));
    // Gives the whole list, oldest first and without pages. Whoever can't see the post can't read
    // its comments: visiblePost throws before they are queried.
    router.add(u"GET"_s, u"/v1/posts/:id/comments"_s, m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   const qint64 postId = visiblePost(request, caller.userId);
                   const qint64 authorId = m_db.query("SELECT author_id FROM posts WHERE id = ?", {postId}).front().integer(0);
                   Renderer renderer(*this, caller.userId);
                   QJsonArray comments;
                   for (const auto& row : m_db.query("SELECT id, author_id, reply_to, text, created_at FROM post_comments "
                                                     "WHERE post_id = ? ORDER BY id",
                                                     {postId})) {
                       comments.append(renderer.comment(row, postId, authorId));
                   }
                   return BackendResponse::json(QJsonObject{{u"comments"_s, comments}});
               }));
    // Likes and saves: PUT adds, DELETE takes away, both as often as asked.
    const auto toggle = [this, &router](const QString& pattern, const char* addSql, const char* removeSql) {
        // The SQL pointers outlive this call because string literals are passed in. Both
        // statements take the post first and the user second. Adding twice hits the unique pair
        // and is ignored, and removing what isn't there deletes no row, so both still answer with
        // no content.
        router.add(u"PUT"_s, pattern, m_users.requireUser([this, addSql](const BackendRequest& request, const Caller& caller) {
                       m_db.execute(addSql, {visiblePost(request, caller.userId), caller.userId});
                       return BackendResponse::noContent();
                   }));
        router.add(u"DELETE"_s, pattern, m_users.requireUser([this, removeSql](const BackendRequest& request, const Caller& caller) {
                       m_db.execute(removeSql, {visiblePost(request, caller.userId), caller.userId});
                       return BackendResponse::noContent();
                   }));
    };
    toggle(u"/v1/posts/:id/like"_s, "INSERT OR IGNORE INTO post_likes(post_id, user_id) VALUES(?, ?)",
           "DELETE FROM post_likes WHERE post_id = ? AND user_id = ?");
    toggle(u"/v1/posts/:id/save"_s, "INSERT OR IGNORE INTO post_saves(post_id, user_id) VALUES(?, ?)",
           "DELETE FROM post_saves WHERE post_id = ? AND user_id = ?");
}

// These routes are added without requireUser, so they need no caller; the author of a seeded post
// comes from the body instead.
void PostsArea::addControlRoutes(Router& router) {
    router.add(u"POST"_s, u"/_control/posts"_s, [this](const BackendRequest& request) { return seed(request); });
    router.add(u"POST"_s, u"/_control/posts/settings"_s, [this](const BackendRequest& request) {
        const QJsonValue size = request.jsonBody().value(u"pageSize"_s);
        // toInt gives 0 for a number that isn't whole, so 2.5 is refused along with 0 and negative
        // values. A new size applies from the next page on; cursors are row keys, not offsets, so
        // a listing already under way continues at the right row.
        if (!size.isDouble() || size.toInt() < 1) {
            throw BackendFailure(400, u"BAD_REQUEST"_s, u"pageSize must be a positive number"_s);
        }
        m_pageSize = size.toInt();
        return BackendResponse::noContent();
    });
}

// Gate for routes that act on one post. A post that doesn't exist and one hidden from the viewer
// give the same 404, so the answer doesn't reveal that a hidden post exists.
qint64 PostsArea::visiblePost(const BackendRequest& request, qint64 viewerId) {
    const qint64 postId = idParam(request);
    if (m_db.query(kVisiblePostQuery.constData(), {viewerId, postId}).empty()) {
        throw BackendFailure(404, u"POST_NOT_FOUND"_s, u"No such post"_s);
    }
    return postId;
}

// Expects up to m_pageSize + 1 rows. The surplus row is not listed; its presence shows that
// another page follows. With exactly m_pageSize rows or fewer, nextKey stays unset and the list
// ends.
PostsArea::PageRows PostsArea::pageOf(const std::vector<BackendDatabase::Row>& rows) const {
    PageRows page;
    for (const auto& row : rows) {
        if (page.postIds.size() == m_pageSize) {
            // The key is that of the last row listed, not of the surplus one, because the queries
            // ask for keys below the cursor. With a page size of 2 and rows 9, 8, 7 the key is 8
            // and the next page starts at 7; a key of 7 would skip it.
            page.nextKey = rows[std::size_t(m_pageSize) - 1].integer(1);
            break;
        }
        page.postIds.append(row.integer(0));
    }
    return page;
}

// One renderer serves the whole page, so its posts share the authors already read. A null next
// tells the client that this was the last page.
BackendResponse PostsArea::pageAnswer(const QList<qint64>& postIds, qint64 viewerId, const QJsonValue& next) {
    Renderer renderer(*this, viewerId);
    QJsonArray posts;
    for (const qint64 postId : postIds) {
        posts.append(renderer.post(postId));
    }
    return BackendResponse::json(QJsonObject{{u"posts"_s, posts}, {u"next"_s, next}});
}

BackendResponse PostsArea::feed(const BackendRequest& request, qint64 viewerId) {
    // The limit of one more than the page size is what lets pageOf see whether more follows.
    const PageRows page = pageOf(m_db.query(kFeedQuery.constData(), {viewerId, numberCursor(request), qint64(m_pageSize) + 1}));
    return pageAnswer(page.postIds, viewerId, page.nextKey ? QJsonValue(*page.nextKey) : QJsonValue(QJsonValue::Null));
}

// The :id is the user whose posts are wanted and goes in fourth place, as ?4. A user who isn't a
// friend of the viewer, or doesn't exist, gives an empty page and no error.
BackendResponse PostsArea::userPosts(const BackendRequest& request, qint64 viewerId) {
    const PageRows page = pageOf(m_db.query(kUserPostsQuery.constData(), {viewerId, numberCursor(request), qint64(m_pageSize) + 1, idParam(request)}));
    return pageAnswer(page.postIds, viewerId, page.nextKey ? QJsonValue(*page.nextKey) : QJsonValue(QJsonValue::Null));
}

// Pages by save id, so it uses the encoded cursor both ways; a numeric cursor from the feed is
// refused here.
BackendResponse PostsArea::saved(const BackendRequest& request, qint64 viewerId) {
    const PageRows page = pageOf(m_db.query(kSavedQuery.constData(), {viewerId, savedCursorValue(request), qint64(m_pageSize) + 1}));
    return pageAnswer(page.postIds, viewerId,
                      page.nextKey ? QJsonValue(savedCursor(*page.nextKey)) : QJsonValue(QJsonValue::Null));
}

// Checks the whole body before writing, so a refused post leaves no rows behind. A null text
// counts as absent, while images has to be a list or be left out; a missing visibility reads as an
// empty string and is refused.
BackendResponse PostsArea::create(const BackendRequest& request, qint64 viewerId) {
    const QJsonObject body = request.jsonBody();
    const auto invalid = [](const QString& why) { return BackendFailure(400, u"INVALID_POST"_s, why); };
    const QJsonValue text = body.value(u"text"_s);
    if (!text.isUndefined() && !text.isNull() && !text.isString()) {
        throw invalid(u"text must be a string"_s);
    }
    const QString visibility = body.value(u"visibility"_s).toString();
    if (!kVisibilities.contains(visibility)) {
        throw invalid(u"visibility must be FRIENDS or ONLY_ME"_s);
    }
    const QJsonValue images = body.value(u"images"_s);
    if (!images.isUndefined() && !images.isArray()) {
        throw invalid(u"images must be a list"_s);
    }
    NewPost post{viewerId, text.isString() ? std::optional<QString>(text.toString()) : std::nullopt, visibility, {}};
    for (const QJsonValue& item : images.toArray()) {
        const QString imageId = item.toObject().value(u"imageId"_s).toString();
        const QString thumbId = item.toObject().value(u"thumbId"_s).toString();
        // Both the picture and its thumbnail must be attachable by the caller, or the whole post
        // is refused.
        if (!m_media.isAttachable(imageId, viewerId) || !m_media.isAttachable(thumbId, viewerId)) {
            throw BackendFailure(404, u"MEDIA_NOT_FOUND"_s, u"Not a completed upload of yours"_s);
        }
        post.media.append({imageId, thumbId});
    }
    // Text of spaces alone has length 0, so it needs media beside it. The length is measured on
    // trimmed text, but the text is stored as it was sent.
    const qsizetype length = post.text ? codePoints(*post.text) : 0;
    if (length > kMaxPostText || post.media.size() > kMaxPostMedia || (length == 0 && post.media.isEmpty())) {
        throw invalid(u"A post holds text of at most 2000 characters or media, at most 10"_s);
    }
    const qint64 postId = addPost(post);
    return BackendResponse::json(QJsonObject{{u"post"_s, Renderer(*this, viewerId).post(postId)}}, 201);
}

// The visibility check comes first, so a hidden post gives 404 even when the body is bad too.
BackendResponse PostsArea::createComment(const BackendRequest& request, qint64 viewerId) {
    const qint64 postId = visiblePost(request, viewerId);
    const QJsonObject body = request.jsonBody();
    const QJsonValue text = body.value(u"text"_s);
    const QJsonValue replyTo = body.value(u"replyToUserId"_s);
    const qsizetype length = text.isString() ? codePoints(text.toString()) : 0;
    // Text that isn't a string has been given length 0, so this one test also refuses a missing or
    // wrongly typed text. replyToUserId may be left out or null for a comment that answers nobody
    // in particular.
    if (length == 0 || length > kMaxCommentText || !(replyTo.isUndefined() || replyTo.isNull() || replyTo.isDouble())) {
        throw BackendFailure(400, u"INVALID_COMMENT"_s, u"A comment holds 1 to 500 characters"_s);
    }
    m_db.execute("INSERT INTO post_comments(post_id, author_id, reply_to, text, created_at) VALUES(?, ?, ?, ?, ?)",
                 {postId, viewerId, replyTo.isDouble() ? SqlValue(qint64(replyTo.toDouble())) : SqlValue(nullptr),
                  text.toString(), m_clock.now().toUTC().toString(Qt::ISODateWithMs)});
    // Has to be read before another insert on this connection replaces it.
    const qint64 commentId = m_db.lastInsertId();
    const qint64 authorId = m_db.query("SELECT author_id FROM posts WHERE id = ?", {postId}).front().integer(0);
    const auto rows = m_db.query("SELECT id, author_id, reply_to, text, created_at FROM post_comments WHERE id = ?", {commentId});
    return BackendResponse::json(QJsonObject{{u"comment"_s, Renderer(*this, viewerId).comment(rows.front(), postId, authorId)}}, 201);
}

BackendResponse PostsArea::deleteComment(const BackendRequest& request, qint64 viewerId) {
    // The row holds the comment's author, then the post's author; the permission test below
    // depends on that order. Visibility isn't consulted, so a commenter who has lost sight of the
    // post can still delete their own comment.
    const auto rows = m_db.query("SELECT c.author_id, p.author_id FROM post_comments c JOIN posts p ON p.id = c.post_id "
                                 "WHERE c.id = ?",
                                 {idParam(request)});
    if (rows.empty()) {
        throw BackendFailure(404, u"COMMENT_NOT_FOUND"_s, u"No such comment"_s);
    }
    if (rows.front().integer(0) != viewerId && rows.front().integer(1) != viewerId) {
        throw BackendFailure(403, u"FORBIDDEN"_s, u"Only its author or the post's may delete a comment"_s);
    }
    m_db.execute("DELETE FROM post_comments WHERE id = ?", {idParam(request)});
    return BackendResponse::noContent();
}

BackendResponse PostsArea::deletePost(const BackendRequest& request, qint64 viewerId) {
    const qint64 postId = visiblePost(request, viewerId);
    // Reached only when the viewer can see the post, so 403 goes to a friend of the author; others
    // have already had the 404 from visiblePost.
    if (m_db.query("SELECT author_id FROM posts WHERE id = ?", {postId}).front().integer(0) != viewerId) {
        throw BackendFailure(403, u"FORBIDDEN"_s, u"Only its author may delete a post"_s);
    }
    // The tables declare no foreign keys, so nothing cascades. Rows left behind would attach
    // themselves to a later post if SQLite gave it the same id.
    for (const char* sql : {"DELETE FROM post_media WHERE post_id = ?", "DELETE FROM post_likes WHERE post_id = ?",
                            "DELETE FROM post_saves WHERE post_id = ?", "DELETE FROM post_comments WHERE post_id = ?",
                            "DELETE FROM posts WHERE id = ?"}) {
        m_db.execute(sql, {postId});
    }
    return BackendResponse::noContent();
}

// Takes the body much as it comes, without create's limits or its check that the media may be
// attached. A visibility other than FRIENDS is stored as given and then hides the post from
// everyone but its author, since the visibility condition looks for FRIENDS alone.
BackendResponse PostsArea::seed(const BackendRequest& request) {
    const QJsonObject body = request.jsonBody();
    const QJsonValue author = body.value(u"authorId"_s);
    if (!author.isDouble()) {
        throw BackendFailure(400, u"BAD_REQUEST"_s, u"authorId must be a number"_s);
    }
    NewPost post{qint64(author.toDouble()), std::nullopt, body.value(u"visibility"_s).toString(u"FRIENDS"_s), {}};
    if (body.value(u"text"_s).isString()) {
        post.text = body.value(u"text"_s).toString();
    }
    for (const QJsonValue& item : body.value(u"images"_s).toArray()) {
        post.media.append({item.toObject().value(u"imageId"_s).toString(), item.toObject().value(u"thumbId"_s).toString()});
    }
    QJsonArray ids;
    // A count that is missing or not a whole number gives one post; zero or less gives none and an
    // empty list of ids.
    for (const qint64 id : addPosts(post, body.value(u"count"_s).toInt(1))) {
        ids.append(id);
    }
    return BackendResponse::json(QJsonObject{{u"ids"_s, ids}}, 201);
}

// Shared by create and seeding, and checks nothing itself. The time comes from m_clock and is
// stored in UTC, but lists sort by id, so posts made at the same instant still have a fixed order.
qint64 PostsArea::addPost(const NewPost& post) {
    m_db.execute("INSERT INTO posts(author_id, text, visibility, created_at) VALUES(?, ?, ?, ?)",
                 {post.authorId, post.text ? SqlValue(*post.text) : SqlValue(nullptr), post.visibility, m_clock.now().toUTC().toString(Qt::ISODateWithMs)});
    // Kept before the loop because the inserts into post_media change the last insert id.
    const qint64 postId = m_db.lastInsertId();
    for (qsizetype i = 0; i < post.media.size(); ++i) {
        // The index becomes the position, which keeps the media in the order they were sent when
        // post() reads them back.
        m_db.execute("INSERT INTO post_media(post_id, position, image_id, thumb_id) VALUES(?, ?, ?, ?)",
                     {postId, qint64(i), post.media[i].imageId, post.media[i].thumbId});
    }
    return postId;
}

// Adds the same post count times in one transaction, so either all of them are stored or none.
// SQLite doesn't nest BEGIN, so it must not be called inside an open transaction.
QList<qint64> PostsArea::addPosts(const NewPost& post, int count) {
    QList<qint64> ids;
    m_db.executeScript("BEGIN");
    try {
        for (int i = 0; i < count; ++i) {
            ids.append(addPost(post));
        }
    } catch (...) {
        // Ends the transaction before passing the failure on; otherwise it would stay open and the
        // next BEGIN would fail.
        m_db.executeScript("ROLLBACK");
        throw;
    }
    m_db.executeScript("COMMIT");
    return ids;
}

void PostsArea::like(qint64 postId, qint64 userId) {
    m_db.execute("INSERT OR IGNORE INTO post_likes(post_id, user_id) VALUES(?, ?)", {postId, userId});
}

// Leaves reply_to out, so it is null and the comment is rendered with a null replyTo. The length
// limit of createComment isn't applied.
qint64 PostsArea::addComment(qint64 postId, qint64 authorId, const QString& text) {
    m_db.execute("INSERT INTO post_comments(post_id, author_id, text, created_at) VALUES(?, ?, ?, ?)",
                 {postId, authorId, text, m_clock.now().toUTC().toString(Qt::ISODateWithMs)});
    return m_db.lastInsertId();
}

void PostsArea::save(qint64 postId, qint64 userId) {
    m_db.execute("INSERT OR IGNORE INTO post_saves(post_id, user_id) VALUES(?, ?)", {postId, userId});
}

// Looks at the row alone, whoever may see the post.
bool PostsArea::exists(qint64 postId) {
    return !m_db.query("SELECT 1 FROM posts WHERE id = ?", {postId}).empty();
}

// Counts ONLY_ME posts too, so it can exceed what a friend finds in the user's list.
qint64 PostsArea::postCount(qint64 userId) {
    return m_db.query("SELECT COUNT(*) FROM posts WHERE author_id = ?", {userId}).front().integer(0);
}

// Uses the same visibility condition as the saved list, so the number agrees with what paging
// through that list gives. ?1 appears more than once in the statement but is bound once.
qint64 PostsArea::savedCount(qint64 userId) {
    const QByteArray visibleSaves =
        "SELECT COUNT(*) FROM post_saves s JOIN posts p ON p.id = s.post_id WHERE s.user_id = ?1 AND " + kVisibleToViewer;
    return m_db.query(visibleSaves.constData(), {userId}).front().integer(0);
}

int PostsArea::likeCount(qint64 postId) {
    return int(m_db.query("SELECT COUNT(*) FROM post_likes WHERE post_id = ?", {postId}).front().integer(0));
}

bool PostsArea::isLiked(qint64 postId, qint64 userId) {
    return !m_db.query("SELECT 1 FROM post_likes WHERE post_id = ? AND user_id = ?", {postId, userId}).empty();
}

bool PostsArea::isSaved(qint64 postId, qint64 userId) {
    return !m_db.query("SELECT 1 FROM post_saves WHERE post_id = ? AND user_id = ?", {postId, userId}).empty();
}

} // namespace ravolin::testbackend
