#pragma once

#include "core/state/async_notifier.h"
#include "features/feed/post_pages.h"
#include "features/feed/posts_api.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

// A list of posts loaded page by page, newest first, older pages appended: the home feed,
// a user's posts and the saved posts. The paging and its guards against stale answers
// live here; the lists differ only in what they fetch.
//
// Every list holds each post once, and leaves out the posts of hidden authors as each
// page arrives. A next page is dropped when the list was reloaded meanwhile (its
// generation moved on). Of two loads of the first page, the one started later wins,
// however the answers cross.
template <typename Cursor>
class PagedPostsNotifier : public AsyncNotifier<PostPage<Cursor>> {
public:
    using Page = PostPage<Cursor>;
    using Response = PostPageResponse<Cursor>;

    QCoro::Task<Page> build(Ref& ref) override;

    // Fetches the next page and appends it. Does nothing without a loaded list, without a
    // next cursor, while a page is on its way, or after a failed page unless forced. A
    // failure is logged and marks the list (loadMoreFailed); it is not raised.
    QCoro::Task<> loadMore(bool force = false);

    // Replaces the loaded posts by change(posts), keeping cursor and flags; nothing
    // before the first page has loaded.
    void mapPosts(const std::function<PostList(PostList)>& change);

    // Moves on at every first load and every refresh that replaced the list.
    int generation() const { return m_generation; }

protected:
    PagedPostsNotifier() = default;

    virtual QCoro::Task<Response> fetchPage(std::shared_ptr<PostsApi> api, std::optional<Cursor> cursor) const = 0;
    // The log line of a failed next page.
    virtual QString nextPageFailureLine() const = 0;

    // Fetches the first page again and puts it in place of the whole list. Fails with the
    // request's failure, leaving the list; an answer overtaken by a reload, or by a later
    // load of the first page, is dropped.
    QCoro::Task<> reloadFirstPage();

private:
    // The list a page makes on its own: each id once, hidden authors left out.
    Page firstPage(Response response);

    int m_generation = 0;
    // Loads of the first page started so far, and which of them made the list shown.
    quint64 m_firstPagesAsked = 0;
    quint64 m_listFrom = 0;
};

extern template class PagedPostsNotifier<qint64>;
extern template class PagedPostsNotifier<QString>;

} // namespace ravolin
