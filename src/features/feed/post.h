#pragma once

#include "core/json/timestamp.h"
#include "core/state/keyed_list.h"
#include "features/chat/records/media_link.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace ravolin {

// Who sees a post.
enum class PostVisibility { friends, onlyMe };

// "PostVisibility." + the value's name.
QString toString(PostVisibility visibility);
// As the server spells it: "FRIENDS" or "ONLY_ME".
QString wireName(PostVisibility visibility);
// Only "ONLY_ME" is onlyMe; any other value, a missing one included, is friends. Never fails.
PostVisibility postVisibilityFromWire(const QJsonValue& value);

enum class PostMediaKind { image, video };

// "PostMediaKind." + the value's name.
QString toString(PostMediaKind kind);
// Only "VIDEO" is video; any other value is image. Never fails.
PostMediaKind postMediaKindFromWire(const QJsonValue& value);

// The author of a post or comment, and a person who liked a post.
struct PostAuthor {
    qint64 id = 0;
    std::optional<QString> displayName;
    std::optional<MediaLink> avatar;

    // The name without surrounding blanks; empty when there is none.
    QString displayNameOrEmpty() const;

    static PostAuthor fromJson(const QJsonObject& json);
    QString toString() const;
    bool operator==(const PostAuthor&) const = default;
};

// One photo or video of a post: the full file and its still preview.
struct PostMedia {
    PostMediaKind kind = PostMediaKind::image;
    MediaLink image;
    MediaLink thumb;
    std::optional<qint64> durationMs;

    static PostMedia fromJson(const QJsonObject& json);
    QString toString() const;
    bool operator==(const PostMedia&) const = default;
};

struct PostComment {
    qint64 id = 0;
    PostAuthor author;
    // The person this comment answers.
    std::optional<PostAuthor> replyTo;
    QString text;
    Timestamp createdAt;
    bool mine = false;
    // The server lets the user delete it (its author, or the post's).
    bool canDelete = false;

    // "postId" must be a number; its value is not kept.
    static PostComment fromJson(const QJsonObject& json);
    QString toString() const;
    bool operator==(const PostComment&) const = default;
};

// The fields of a post that a copy may change; each one given replaces the post's.
struct PostChanges {
    std::optional<qint64> likeCount = std::nullopt;
    std::optional<bool> likedByMe = std::nullopt;
    std::optional<QList<PostAuthor>> likers = std::nullopt;
    std::optional<qint64> commentCount = std::nullopt;
    std::optional<QList<PostComment>> comments = std::nullopt;
    std::optional<bool> saved = std::nullopt;
};

// A post as the server gives it. Lists and screens replace a post by a changed copy,
// never change one in place; two posts are the same post when their ids are equal.
struct Post {
    qint64 id = 0;
    PostAuthor author;
    // None: a post of media only.
    std::optional<QString> text;
    PostVisibility visibility = PostVisibility::friends;
    Timestamp createdAt;
    // Photos and videos mixed, in the author's order.
    QList<PostMedia> images;
    qint64 likeCount = 0;
    bool likedByMe = false;
    // Some of the people who liked it; may be fewer than likeCount.
    QList<PostAuthor> likers;
    qint64 commentCount = 0;
    // A preview of the comments (the client keeps the last three).
    QList<PostComment> comments;
    bool mine = false;
    bool saved = false;

    // Fails with FormatError naming the first key that is missing or of another type.
    static Post fromJson(const QJsonObject& json);

    Post copyWith(const PostChanges& changes) const;
    // The post after the signed-in user (me) liked or unliked it; itself when liked is
    // already its state. Me heads the likers after a like, once. The count never goes
    // below 0: a like the server counted elsewhere cannot make it negative.
    Post withLike(bool liked, const PostAuthor& me) const;
    // The earliest expiry of the links of its media (files and previews); none without media.
    std::optional<Timestamp> earliestLinkExpiry() const;

    QString toString() const;
    // Content, field by field: how a keyed list of posts sees that a post changed.
    bool operator==(const Post&) const = default;
};

// Posts in display order, each id once; matched by id.
using PostList = KeyedList<Post>;

// Records (posts, comments) as given, each id once: of two copies the first stays, for
// a keyed list refuses two items with one key.
template <typename Record>
KeyedList<Record> firstOfEachId(const QList<Record>& records) {
    std::vector<Record> kept;
    kept.reserve(std::size_t(records.size()));
    QSet<qint64> ids;
    ids.reserve(records.size());
    for (const Record& record : records) {
        if (!ids.contains(record.id)) {
            ids.insert(record.id);
            kept.push_back(record);
        }
    }
    return KeyedList<Record>(std::move(kept));
}

} // namespace ravolin
