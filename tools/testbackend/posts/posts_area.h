#pragma once

#include "core/async/clock.h"
#include "server/backend_database.h"
#include "server/router.h"

#include <QJsonObject>
#include <QList>
#include <optional>

namespace ravolin::testbackend {

class AccountStore;
class MediaArea;
class UsersArea;

// One photo or video of a post: the full upload and its preview.
struct PostUpload {
    QString imageId;
    QString thumbId;
};

// A post to seed, without the checks the API makes.
struct NewPost {
    qint64 authorId = 0;
    std::optional<QString> text;
    // "FRIENDS" or "ONLY_ME".
    QString visibility = QStringLiteral("FRIENDS");
    QList<PostUpload> media;
};

// Posts, comments, likes and saves:
//   GET    /v1/feed?before=           the caller's own posts and friends' FRIENDS posts, newest first
//   GET    /v1/users/:id/posts?before= what the caller may see of that user's posts
//   GET    /v1/me/saved?before=       the caller's saved posts, last saved first (a text cursor)
//          -> {posts, next}; next is the cursor of the following page, null after the last
//   GET    /v1/posts/:id              -> {post}; 404 POST_NOT_FOUND once gone or out of sight
//   DELETE /v1/posts/:id              the author only (403 FORBIDDEN for others)
//   POST   /v1/posts                  {text?, visibility, images: [{imageId, thumbId}]} -> 201 {post};
//                                     the caller's completed uploads only; 400 INVALID_POST past
//                                     2000 code points, when empty, or over 10 media
//   GET    /v1/posts/:id/comments     -> {comments}, oldest first
//   POST   /v1/posts/:id/comments     {text, replyToUserId?} -> 201 {comment}; 400 INVALID_COMMENT
//                                     when empty or past 500 code points
//   DELETE /v1/comments/:id           its author or the post's author; 404 COMMENT_NOT_FOUND
//   PUT | DELETE /v1/posts/:id/like   idempotent
//   PUT | DELETE /v1/posts/:id/save   idempotent
//   POST   /_control/posts            {authorId, text?, visibility?, images?, count?} -> {ids}
//   POST   /_control/posts/settings   {pageSize}
// A post carries its author, media on the media area's signed links (their lifetime is the
// media area's), likeCount, likedByMe, the last three likers (newest first), commentCount,
// the last three comments, and the caller's flags mine and saved. Friendships are the
// people area's.
class PostsArea {
public:
    // Posts per page unless a test sets another size.
    static constexpr int kDefaultPageSize = 20;

    PostsArea(BackendDatabase& database, AccountStore& accounts, UsersArea& users, MediaArea& media, Clock& clock);

    void addRoutes(Router& router);
    void addControlRoutes(Router& router);

    // Seeding.
    qint64 addPost(const NewPost& post);
    // count copies of post in one transaction (thousands at once stay quick): their ids.
    QList<qint64> addPosts(const NewPost& post, int count);
    void like(qint64 postId, qint64 userId);
    qint64 addComment(qint64 postId, qint64 authorId, const QString& text);
    void save(qint64 postId, qint64 userId);
    void setPageSize(int size) { m_pageSize = size; }

    bool exists(qint64 postId);
    // Every post of the user; the saved posts the user may still see. The account's and
    // the user record's counters.
    qint64 postCount(qint64 userId);
    qint64 savedCount(qint64 userId);
    int likeCount(qint64 postId);
    bool isLiked(qint64 postId, qint64 userId);
    bool isSaved(qint64 postId, qint64 userId);

private:
    class Renderer;

    BackendResponse feed(const BackendRequest& request, qint64 viewerId);
    BackendResponse userPosts(const BackendRequest& request, qint64 viewerId);
    BackendResponse saved(const BackendRequest& request, qint64 viewerId);
    BackendResponse create(const BackendRequest& request, qint64 viewerId);
    BackendResponse createComment(const BackendRequest& request, qint64 viewerId);
    BackendResponse deleteComment(const BackendRequest& request, qint64 viewerId);
    BackendResponse deletePost(const BackendRequest& request, qint64 viewerId);
    BackendResponse seed(const BackendRequest& request);
    // The post of the ":id" segment when the viewer may see it; 404 POST_NOT_FOUND otherwise.
    qint64 visiblePost(const BackendRequest& request, qint64 viewerId);
    // A page of posts (ids in order) of rows holding the post id in column 0 and the
    // cursor key in column 1: the first pageSize of them, and the key of the last when
    // more follow.
    struct PageRows {
        QList<qint64> postIds;
        std::optional<qint64> nextKey;
    };
    PageRows pageOf(const std::vector<BackendDatabase::Row>& rows) const;
    BackendResponse pageAnswer(const QList<qint64>& postIds, qint64 viewerId, const QJsonValue& next);

    BackendDatabase& m_db;
    AccountStore& m_accounts;
    UsersArea& m_users;
    MediaArea& m_media;
    Clock& m_clock;
    int m_pageSize = kDefaultPageSize;
};

} // namespace ravolin::testbackend
