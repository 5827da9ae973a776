/*
 * Checks the feed's plain records by value, with neither server nor container: how a like changes
 * a post, what a copy keeps, which duplicate of an id stays and when the first media link runs
 * out.
 */
#include "features/feed/post.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

PostAuthor person(qint64 id) {
    return PostAuthor{id, u"Person %1"_s.arg(id), std::nullopt};
}

QList<qint64> idsOf(const QList<PostAuthor>& people) {
    QList<qint64> ids;
    for (const PostAuthor& author : people) {
        ids << author.id;
    }
    return ids;
}

// Only the expiry differs between links. The time must parse, as the result is dereferenced
// unchecked.
MediaLink linkExpiringAt(const char* time) {
    return MediaLink{u"m"_s, u"https://cdn.example/m"_s, *Timestamp::parse(QString::fromLatin1(time))};
}

// A like takes me out of the likers and puts me in front, so 2, 7, 3 becomes 7, 2, 3 while the
// count goes from 3 to 4. Liking a liked post changes nothing, even where the likers lack me, and
// an unlike at count 0 stays at 0 instead of reaching -1.
TEST(PostWithLike, MeHeadsTheLikersOnceAndTheCountNeverGoesBelowZero) {
    const PostAuthor me = person(7);
    struct Case {
        const char* what;
        bool likedByMe;
        qint64 likeCount;
        QList<qint64> likers;
        bool liked;
        qint64 count;
        QList<qint64> after;
    };
    const QList<Case> cases{
        {"a like with me among the likers already", false, 3, {2, 7, 3}, true, 4, {7, 2, 3}},
        {"a like", false, 1, {2}, true, 2, {7, 2}},
        {"an unlike", true, 2, {7, 2}, false, 1, {2}},
        {"an unlike where the server counted none", true, 0, {7}, false, 0, {}},
        {"a like of a liked post", true, 5, {3}, true, 5, {3}},
    };
    for (const Case& row : cases) {
        Post post;
        post.id = 1;
        post.likedByMe = row.likedByMe;
        post.likeCount = row.likeCount;
        for (const qint64 id : row.likers) {
            post.likers << person(id);
        }
        const Post after = post.withLike(row.liked, me);
        EXPECT_EQ(after.likeCount, row.count) << row.what;
        EXPECT_EQ(idsOf(after.likers), row.after) << row.what;
        EXPECT_EQ(after.likedByMe, row.liked) << row.what;
    }
}

TEST(PostCopies, ChangeOnlyTheFieldsGivenAndListsHoldEachIdOnce) {
    Post post;
    post.id = 4;
    post.text = u"Hi"_s;
    post.likeCount = 2;
    post.saved = false;
    const Post copy = post.copyWith({.commentCount = 9, .saved = true});
    EXPECT_EQ(copy.commentCount, 9);
    EXPECT_TRUE(copy.saved);
    EXPECT_EQ(copy.likeCount, 2);
    EXPECT_EQ(copy.text, u"Hi"_s);
    EXPECT_FALSE(post.saved) << "the original stays";

    Post other = post;
    other.id = 5;
    // The copy shares id 4 with post but is saved, so the flag of row 0 shows which of the two was
    // kept.
    const PostList list = firstOfEachId(QList<Post>{post, other, copy});
    ASSERT_EQ(list.size(), 2);
    EXPECT_FALSE(list.at(0).saved) << "of two copies the first stays";
    EXPECT_EQ(list.at(1).id, 5);

    EXPECT_EQ(PostAuthor({1, u"  Ada  "_s, std::nullopt}).displayNameOrEmpty(), u"Ada"_s);
    EXPECT_EQ(PostAuthor({1, u"   "_s, std::nullopt}).displayNameOrEmpty(), QString());
    EXPECT_EQ(PostAuthor({1, std::nullopt, std::nullopt}).displayNameOrEmpty(), QString());
}

// The four expiries are 13:00, 12:30, 12:10 and 14:00. The earliest is the second item's file,
// while in the first item the preview runs out first, so both links of each item have to be
// compared.
TEST(PostEarliestLinkExpiry, IsTheFirstExpiryOfAnyFileOrPreviewAndNoneWithoutMedia) {
    Post post;
    EXPECT_FALSE(post.earliestLinkExpiry().has_value());
    post.images << PostMedia{PostMediaKind::image, linkExpiringAt("2026-01-01T13:00:00Z"), linkExpiringAt("2026-01-01T12:30:00Z"),
                             std::nullopt};
    post.images << PostMedia{PostMediaKind::video, linkExpiringAt("2026-01-01T12:10:00Z"), linkExpiringAt("2026-01-01T14:00:00Z"),
                             4000};
    EXPECT_EQ(post.earliestLinkExpiry(), Timestamp::parse(u"2026-01-01T12:10:00Z"_s));
}

} // namespace
} // namespace ravolin::test
