/*
 * Reads posts, their authors, media and comments from the server's JSON and derives changed copies
 * of a post. Post::fromJson hands the nested objects and lists to the readers of the smaller
 * records, and nothing here catches a failure raised on the way. The enum readers are lenient
 * instead and fall back to a default value. A like goes through withLike, which works out the new
 * count and likers and leaves the copying to copyWith, so the post it started from stays as it
 * was.
 */
#include "features/feed/post.h"

#include "core/json/json_object_reader.h"
#include "features/feed/feed_json.h"
#include "core/util/record_text.h"

#include <limits>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

using Reader = JsonObjectReader<QJsonObject>;

// Only the object as a whole is optional. Once it is there it must be a full author: an empty
// object fails on its missing "id" rather than counting as no author.
std::optional<PostAuthor> optionalAuthor(const Reader& in, QLatin1StringView key) {
    const std::optional<QJsonObject> object = in.optionalObject(key);
    return object ? std::optional<PostAuthor>(PostAuthor::fromJson(*object)) : std::nullopt;
}

} // namespace

QString toString(PostVisibility visibility) {
    return visibility == PostVisibility::onlyMe ? u"PostVisibility.onlyMe"_s : u"PostVisibility.friends"_s;
}

// Pairs with postVisibilityFromWire, which reads both spellings back to the same value. The text
// of toString does not survive that trip: "PostVisibility.onlyMe" would be read as friends, so it
// must not be sent in place of this one.
QString wireName(PostVisibility visibility) {
    return visibility == PostVisibility::onlyMe ? u"ONLY_ME"_s : u"FRIENDS"_s;
}

PostVisibility postVisibilityFromWire(const QJsonValue& value) {
    return jsonStringIs(value, "ONLY_ME"_L1) ? PostVisibility::onlyMe : PostVisibility::friends;
}

QString toString(PostMediaKind kind) {
    return kind == PostMediaKind::video ? u"PostMediaKind.video"_s : u"PostMediaKind.image"_s;
}

PostMediaKind postMediaKindFromWire(const QJsonValue& value) {
    return jsonStringIs(value, "VIDEO"_L1) ? PostMediaKind::video : PostMediaKind::image;
}

// A name made only of blanks comes out empty too, so a caller needs a single isEmpty() check for
// both a missing and a blank name.
QString PostAuthor::displayNameOrEmpty() const {
    return displayName ? displayName->trimmed() : QString();
}

// The id is the one required key. A person without a name or a picture is still a valid author.
PostAuthor PostAuthor::fromJson(const QJsonObject& json) {
    const Reader in(json);
    return PostAuthor{in.requiredInt("id"_L1), in.optionalString("displayName"_L1),
                      MediaLink::fromJsonOrNull(in.value("avatar"_L1))};
}

QString PostAuthor::toString() const {
    return RecordText("PostAuthor"_L1).field("id"_L1, id).field("displayName"_L1, displayName).field("avatar"_L1, avatar).text();
}

// Both links are required whatever the kind, so a video needs its thumb and a photo does as well.
// An unknown kind is read as an image and does not fail the record. The duration is taken as given
// and not checked against the kind.
PostMedia PostMedia::fromJson(const QJsonObject& json) {
    const Reader in(json);
    return PostMedia{postMediaKindFromWire(in.value("kind"_L1)), MediaLink::fromJson(in.requiredObject("image"_L1)),
                     MediaLink::fromJson(in.requiredObject("thumb"_L1)), in.optionalInt("durationMs"_L1)};
}

QString PostMedia::toString() const {
    return RecordText("PostMedia"_L1)
        .field("kind"_L1, kind)
        .field("image"_L1, image)
        .field("thumb"_L1, thumb)
        .field("durationMs"_L1, durationMs)
        .text();
}

// The keys are read in the order written, which decides the one a failure names: with both
// "author" and "text" missing, it is "author".
PostComment PostComment::fromJson(const QJsonObject& json) {
    const Reader in(json);
    PostComment comment;
    comment.id = in.requiredInt("id"_L1);
    // Checked, not kept: a comment without its post is not a comment of this API.
    in.requiredInt("postId"_L1);
    comment.author = PostAuthor::fromJson(in.requiredObject("author"_L1));
    comment.replyTo = optionalAuthor(in, "replyTo"_L1);
    comment.text = in.requiredString("text"_L1);
    comment.createdAt = in.requiredTime("createdAt"_L1);
    comment.mine = requiredFlag(json, "mine"_L1);
    comment.canDelete = requiredFlag(json, "canDelete"_L1);
    return comment;
}

QString PostComment::toString() const {
    return RecordText("PostComment"_L1)
        .field("id"_L1, id)
        .field("author"_L1, author)
        .field("replyTo"_L1, replyTo)
        .field("text"_L1, text)
        .field("createdAt"_L1, createdAt)
        .field("mine"_L1, mine)
        .field("canDelete"_L1, canDelete)
        .text();
}

Post Post::fromJson(const QJsonObject& json) {
    const Reader in(json);
    Post post;
    post.id = in.requiredInt("id"_L1);
    post.author = PostAuthor::fromJson(in.requiredObject("author"_L1));
    post.text = in.optionalString("text"_L1);
    post.visibility = postVisibilityFromWire(in.value("visibility"_L1));
    post.createdAt = in.requiredTime("createdAt"_L1);
    post.images = requiredObjectList<PostMedia>(json, "images"_L1, &PostMedia::fromJson);
    post.likeCount = in.requiredInt("likeCount"_L1);
    post.likedByMe = requiredFlag(json, "likedByMe"_L1);
    post.likers = requiredObjectList<PostAuthor>(json, "likers"_L1, &PostAuthor::fromJson);
    post.commentCount = in.requiredInt("commentCount"_L1);
    post.comments = requiredObjectList<PostComment>(json, "comments"_L1, &PostComment::fromJson);
    post.mine = requiredFlag(json, "mine"_L1);
    post.saved = in.flag("saved"_L1);
    return post;
}

// Starts from a full copy, so whatever PostChanges does not offer, such as the id, the text or the
// images, passes through untouched. A given value counts even when it is zero, false or an empty
// list: likers set to an empty list clears them, while likers left out keeps them.
Post Post::copyWith(const PostChanges& changes) const {
    Post copy = *this;
    copy.likeCount = changes.likeCount.value_or(likeCount);
    copy.likedByMe = changes.likedByMe.value_or(likedByMe);
    if (changes.likers) {
        copy.likers = *changes.likers;
    }
    copy.commentCount = changes.commentCount.value_or(commentCount);
    if (changes.comments) {
        copy.comments = *changes.comments;
    }
    copy.saved = changes.saved.value_or(saved);
    return copy;
}

// With likeCount 5, likers 7 and 3, and me being 3, a like gives count 6 and likers 3, 7. An
// unlike of that result gives count 5 and likers 7. The early return makes a repeated like
// harmless, as the count moves only when likedByMe does.
Post Post::withLike(bool liked, const PostAuthor& me) const {
    if (liked == likedByMe) {
        return *this;
    }
    QList<PostAuthor> others = likers;
    // Done for a like as well: the likers may already hold me although likedByMe is false, and the
    // prepend below would then list me twice.
    others.removeIf([&me](const PostAuthor& liker) { return liker.id == me.id; });
    if (liked) {
        others.prepend(me);
    }
    // Neither end of the range is crossed: not 0 by an unlike, nor the largest count a
    // server could send by a like.
    const qint64 count = liked ? (likeCount < std::numeric_limits<qint64>::max() ? likeCount + 1 : likeCount)
                               : (likeCount > 0 ? likeCount - 1 : 0);
    return copyWith({.likeCount = count,
                     .likedByMe = liked,
                     .likers = std::move(others)});
}

// Files and previews compete on equal terms: if one photo's file expires at 10:00 and its preview
// at 9:30, and another's links both at 9:45, the answer is 9:30. Avatars of the author, likers and
// commenters are not looked at.
std::optional<Timestamp> Post::earliestLinkExpiry() const {
    std::optional<Timestamp> earliest;
    for (const PostMedia& media : images) {
        for (const MediaLink* link : {&media.image, &media.thumb}) {
            // The first link is taken without a comparison, since there is no earlier value to
            // read yet.
            if (!earliest || link->expiresAt < *earliest) {
                earliest = link->expiresAt;
            }
        }
    }
    return earliest;
}

QString Post::toString() const {
    return RecordText("Post"_L1)
        .field("id"_L1, id)
        .field("author"_L1, author)
        .field("text"_L1, text)
        .field("visibility"_L1, visibility)
        .field("createdAt"_L1, createdAt)
        .field("images"_L1, images)
        .field("likeCount"_L1, likeCount)
        .field("likedByMe"_L1, likedByMe)
        .field("likers"_L1, likers)
        .field("commentCount"_L1, commentCount)
        .field("comments"_L1, comments)
        .field("mine"_L1, mine)
        .field("saved"_L1, saved)
        .text();
}

} // namespace ravolin
