#pragma once

#include "features/feed/post.h"

#include <QList>
#include <QString>
#include <optional>

namespace ravolin {

// One page as the server answers it: its posts, and the cursor of the page after it
// (none: the last page).
template <typename Cursor>
struct PostPageResponse {
    QList<Post> posts;
    std::optional<Cursor> next;
};

// The feed and a user's posts page by a number, the saved posts by a text.
using PostsPageResponse = PostPageResponse<qint64>;
using SavedPostsPageResponse = PostPageResponse<QString>;

// What a paged list shows: the posts loaded so far, the cursor of the next page, and
// whether that page is on its way or failed.
template <typename Cursor>
struct PostPage {
    PostList posts;
    std::optional<Cursor> next;
    bool loadingMore = false;
    bool loadMoreFailed = false;

    // Copies keep the cursor.
    PostPage withPosts(PostList changed) const { return PostPage{std::move(changed), next, loadingMore, loadMoreFailed}; }
    PostPage withLoading(bool loading, bool failed) const { return PostPage{posts, next, loading, failed}; }

    bool operator==(const PostPage&) const = default;
};

// The home feed and each user's posts.
using PostsPage = PostPage<qint64>;
// The saved posts.
using SavedPostsPage = PostPage<QString>;

} // namespace ravolin
