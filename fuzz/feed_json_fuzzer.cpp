// Feeds arbitrary bytes to the post and comment readers. Beyond "no crash, leak or
// undefined behaviour" it checks what must hold for any post that reads: only
// FormatError fails a read, a comment reads the same alone and inside its post, a like
// and an unlike keep the likers and the count sound, and the earliest link expiry is
// that of one of the post's links.

#include "core/util/error.h"
#include "features/feed/post.h"
#include "fuzz_property.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <cstdint>

using namespace ravolin;
using namespace ravolin::fuzz;

namespace {

void checkLikes(const Post& post) {
    const PostAuthor me{-42, QStringLiteral("Me"), std::nullopt};
    const Post liked = post.copyWith({.likedByMe = false}).withLike(true, me);
    require(liked.likedByMe, "a like is shown");
    require(!liked.likers.isEmpty() && liked.likers.first().id == me.id, "me heads the likers after a like");
    require(std::count_if(liked.likers.cbegin(), liked.likers.cend(), [&](const PostAuthor& a) { return a.id == me.id; }) == 1,
            "me is among the likers once");
    const Post unliked = liked.withLike(false, me);
    require(!unliked.likedByMe, "an unlike is shown");
    require(unliked.likeCount >= 0, "the count never goes below 0");
    require(std::none_of(unliked.likers.cbegin(), unliked.likers.cend(), [&](const PostAuthor& a) { return a.id == me.id; }),
            "me leaves the likers after an unlike");
    require(post.withLike(post.likedByMe, me) == post, "the state it has already changes nothing");
}

void checkExpiry(const Post& post) {
    const std::optional<Timestamp> earliest = post.earliestLinkExpiry();
    require(earliest.has_value() == !post.images.isEmpty(), "an expiry exactly when there is media");
    bool found = false;
    for (const PostMedia& media : post.images) {
        for (const MediaLink* link : {&media.image, &media.thumb}) {
            require(!earliest || *earliest <= link->expiresAt, "no link expires before the earliest");
            found = found || (earliest && *earliest == link->expiresAt);
        }
    }
    require(!earliest || found, "the earliest expiry is one of the links'");
}

void checkPost(const QJsonObject& object) {
    const std::optional<Post> post = attempt<FormatError>([&] { return Post::fromJson(object); });
    if (!post) {
        return;
    }
    checkLikes(*post);
    checkExpiry(*post);
    const QJsonArray comments = object.value(QStringLiteral("comments")).toArray();
    for (qsizetype i = 0; i < comments.size(); ++i) {
        require(PostComment::fromJson(comments[i].toObject()) == post->comments[i], "a comment reads the same alone");
    }
    require(firstOfEachId(QList<Post>{*post, post->copyWith({.saved = !post->saved})}).at(0) == *post,
            "of two copies the first stays");
    post->toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(input, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return 0;
    }
    const QJsonObject object = document.object();
    checkPost(object);
    if (const auto comment = attempt<FormatError>([&] { return PostComment::fromJson(object); })) {
        comment->toString();
    }
    attempt<FormatError>([&] { return PostAuthor::fromJson(object); });
    attempt<FormatError>([&] { return PostMedia::fromJson(object); });
    return 0;
}
