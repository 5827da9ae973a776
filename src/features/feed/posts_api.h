#pragma once

#include "core/async/cancel_token.h"
#include "core/net/api_client.h"
#include "core/net/api_error.h"
#include "core/state/provider.h"
#include "features/feed/post.h"
#include "features/feed/post_pages.h"

#include <QCoroTask>
#include <QList>
#include <memory>
#include <optional>

namespace ravolin {

// The uploads of one photo or video of a new post: the full file and its preview.
struct PostMediaIds {
    QString imageId;
    QString thumbId;
};

// The feed's client of the backend: posts, comments, likes, saves and the three paged
// lists. Answers that do not read are logged "feed: unexpected response (" and fail as
// ApiError of kind unknown; failures of the requests pass as the API client raises them.
class PostsApi {
public:
    explicit PostsApi(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

    // The cursors go back as the "before" query, exactly as the last page gave them; the
    // first page goes without any query.
    QCoro::Task<PostsPageResponse> feedPage(std::optional<qint64> cursor) const;
    QCoro::Task<PostsPageResponse> userPostsPage(qint64 userId, std::optional<qint64> cursor) const;
    QCoro::Task<SavedPostsPageResponse> savedPage(std::optional<QString> cursor) const;

    QCoro::Task<Post> post(qint64 postId) const;
    // Every comment of the post, in the server's order.
    QCoro::Task<QList<PostComment>> comments(qint64 postId) const;

    // The body keeps its keys in order: "text" (only when given), "visibility", "images".
    QCoro::Task<Post> createPost(CancelToken cancelToken, QList<PostMediaIds> images, std::optional<QString> text,
                                 PostVisibility visibility) const;
    // The body is "text", then "replyToUserId" only when given.
    QCoro::Task<PostComment> createComment(qint64 postId, QString text, std::optional<qint64> replyToUserId) const;
    QCoro::Task<> deleteComment(qint64 commentId) const;
    QCoro::Task<> deletePost(qint64 postId) const;

    QCoro::Task<> save(qint64 postId) const;
    QCoro::Task<> unsave(qint64 postId) const;
    // PUT for a like, DELETE for an unlike.
    QCoro::Task<> setLiked(qint64 postId, bool liked) const;

private:
    std::shared_ptr<ApiClient> m_api;
};

// What the feed puts in a post's error state once the post is gone: http, 404, POST_NOT_FOUND.
ApiError postNotFoundError();
// Whether error says that the post is gone.
bool isPostNotFound(const ApiError& error);

// The app's one posts client.
inline const Provider<std::shared_ptr<PostsApi>> postsApiProvider{
    [](Ref& ref) { return std::make_shared<PostsApi>(ref.read(apiClientProvider)); }, "postsApiProvider"};

} // namespace ravolin
