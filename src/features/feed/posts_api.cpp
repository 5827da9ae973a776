/*
 * Turns each feed operation into one request and its JSON answer into typed values. Small helpers
 * build the paths and queries, m_api sends them, and decodeFeedResponse wraps the reading of the
 * answer. The wait for the answer stands outside that wrapper, so a failed request keeps the error
 * the API client raised and only an unreadable answer is converted. Nothing is remembered between
 * calls: a caller that pages through a list hands back the cursor it was given.
 */
#include "features/feed/posts_api.h"

#include "core/json/json_object_reader.h"
#include "core/json/json_writer.h"
#include "features/feed/feed_json.h"


namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// A code the feed reacts to: the post is gone.
const QString kPostNotFound = u"POST_NOT_FOUND"_s;

// Runs read on an answer; any failure of it becomes the feed's unexpected-response error.
template <typename Read>
auto decodeFeedResponse(Read read) -> decltype(read()) {
    return decodeOrFail(u"feed"_s, read);
}

QString postPath(qint64 postId) {
    return u"/v1/posts/"_s + QString::number(postId);
}

QVariantMap cursorQuery(const std::optional<QString>& cursor) {
    // Without a cursor the map is empty, so no blank "before" is sent; the cursor "120" gives
    // before=120.
    return cursor ? QVariantMap{{u"before"_s, *cursor}} : QVariantMap{};
}

std::optional<QString> cursorText(std::optional<qint64> cursor) {
    // Feed and user pages have numeric cursors, saved pages have text ones; turning the number 120
    // into "120" lets cursorQuery serve both.
    return cursor ? std::optional<QString>(QString::number(*cursor)) : std::nullopt;
}

PostsPageResponse readPostsPage(const QJsonObject& answer) {
    const JsonObjectReader in(answer);
    // A page without "posts" fails to read, while a missing "next" is accepted and leaves the
    // cursor empty.
    return PostsPageResponse{requiredObjectList<Post>(answer, "posts"_L1, &Post::fromJson), in.optionalInt("next"_L1)};
}

SavedPostsPageResponse readSavedPage(const QJsonObject& answer) {
    const JsonObjectReader in(answer);
    return SavedPostsPageResponse{requiredObjectList<Post>(answer, "posts"_L1, &Post::fromJson), in.optionalString("next"_L1)};
}

} // namespace

QCoro::Task<PostsPageResponse> PostsApi::feedPage(std::optional<qint64> cursor) const {
    const QJsonObject answer = co_await m_api->get(u"/v1/feed"_s, cursorQuery(cursorText(cursor)));
    // Holding answer by reference is enough, because the lambda has finished before the coroutine
    // returns.
    co_return decodeFeedResponse([&] { return readPostsPage(answer); });
}

QCoro::Task<PostsPageResponse> PostsApi::userPostsPage(qint64 userId, std::optional<qint64> cursor) const {
    const QJsonObject answer =
        co_await m_api->get(u"/v1/users/"_s + QString::number(userId) + u"/posts"_s, cursorQuery(cursorText(cursor)));
    co_return decodeFeedResponse([&] { return readPostsPage(answer); });
}

QCoro::Task<SavedPostsPageResponse> PostsApi::savedPage(std::optional<QString> cursor) const {
    const QJsonObject answer = co_await m_api->get(u"/v1/me/saved"_s, cursorQuery(cursor));
    co_return decodeFeedResponse([&] { return readSavedPage(answer); });
}

QCoro::Task<Post> PostsApi::post(qint64 postId) const {
    const QJsonObject answer = co_await m_api->get(postPath(postId));
    // The post sits under "post" in the answer. The key is looked up inside the lambda, so its
    // absence is reported as an unexpected response too.
    co_return decodeFeedResponse([&] { return Post::fromJson(JsonObjectReader(answer).requiredObject("post"_L1)); });
}

QCoro::Task<QList<PostComment>> PostsApi::comments(qint64 postId) const {
    const QJsonObject answer = co_await m_api->get(postPath(postId) + u"/comments"_s);
    co_return decodeFeedResponse(
        [&] { return requiredObjectList<PostComment>(answer, "comments"_L1, &PostComment::fromJson); });
}

QCoro::Task<Post> PostsApi::createPost(CancelToken cancelToken, QList<PostMediaIds> images, std::optional<QString> text,
                                       PostVisibility visibility) const {
    // JsonWriter puts the keys down in the order of these calls, whereas a QJsonObject would sort
    // them by name.
    JsonWriter body;
    body.beginObject();
    body.fieldIfPresent("text"_L1, text);
    body.field("visibility"_L1, wireName(visibility));
    body.key("images"_L1);
    // Written even when there are no images, so a post of text alone carries an empty "images"
    // array.
    body.beginArray();
    for (const PostMediaIds& media : images) {
        body.beginObject();
        body.field("imageId"_L1, media.imageId);
        body.field("thumbId"_L1, media.thumbId);
        body.endObject();
    }
    body.endArray();
    body.endObject();
    const QJsonObject answer = co_await m_api->postJsonText(u"/v1/posts"_s, body.takeText(), std::move(cancelToken));
    co_return decodeFeedResponse([&] { return Post::fromJson(JsonObjectReader(answer).requiredObject("post"_L1)); });
}

QCoro::Task<PostComment> PostsApi::createComment(qint64 postId, QString text, std::optional<qint64> replyToUserId) const {
    JsonWriter body;
    body.beginObject();
    body.field("text"_L1, text);
    // Without a reply the key is left out instead of sent as null: {"text":"Hi"} against
    // {"text":"Hi","replyToUserId":7}.
    body.fieldIfPresent("replyToUserId"_L1, replyToUserId);
    body.endObject();
    const QJsonObject answer = co_await m_api->postJsonText(postPath(postId) + u"/comments"_s, body.takeText());
    co_return decodeFeedResponse(
        [&] { return PostComment::fromJson(JsonObjectReader(answer).requiredObject("comment"_L1)); });
}

QCoro::Task<> PostsApi::deleteComment(qint64 commentId) const {
    // A comment is addressed by its own id, so the post's id is not needed.
    co_await m_api->deleteResource(u"/v1/comments/"_s + QString::number(commentId));
}

QCoro::Task<> PostsApi::deletePost(qint64 postId) const {
    co_await m_api->deleteResource(postPath(postId));
}

QCoro::Task<> PostsApi::save(qint64 postId) const {
    // save and unsave share one path and differ only in the method. HTTP defines PUT and DELETE as
    // repeatable with the same effect.
    co_await m_api->put(postPath(postId) + u"/save"_s);
}

QCoro::Task<> PostsApi::unsave(qint64 postId) const {
    co_await m_api->deleteResource(postPath(postId) + u"/save"_s);
}

QCoro::Task<> PostsApi::setLiked(qint64 postId, bool liked) const {
    const QString path = postPath(postId) + u"/like"_s;
    if (liked) {
        co_await m_api->put(path);
    } else {
        co_await m_api->deleteResource(path);
    }
}

ApiError postNotFoundError() {
    // Made with the constant that isPostNotFound compares, so an error built here is recognised
    // there.
    return ApiError(ApiErrorKind::http, 404, kPostNotFound);
}

bool isPostNotFound(const ApiError& error) {
    // Only the code decides, not the status: a 404 with another code does not count as a lost
    // post.
    return error.code() == kPostNotFound;
}

} // namespace ravolin
