/*
 * Loads posts page by page and settles answers that arrive out of order. First-page requests are
 * numbered by m_firstPagesAsked, and m_listFrom holds the number of the one last accepted, so an
 * older answer does not replace a newer list. m_generation tells loadMore whether the list it was
 * extending has been replaced while it waited. Fetched pages pass through the hidden-author filter
 * and lose repeated ids before they are shown.
 */
#include "features/feed/paged_posts_notifier.h"

#include "core/util/log.h"
#include "features/feed/hidden_post_authors.h"

#include <QSet>

namespace ravolin {

template <typename Cursor>
QCoro::Task<PostPage<Cursor>> PagedPostsNotifier<Cursor>::build(Ref& ref) {
    // Raised before the fetch, so a next page still on its way for the old list is dropped.
    ++m_generation;
    const quint64 asked = ++m_firstPagesAsked;
    const std::shared_ptr<PostsApi> api = ref.read(postsApiProvider);
    // A refresh started after this load may have put its list in place meanwhile: that
    // list stays, whatever this load brings.
    const auto overtaken = [this, asked]() -> const Page* {
        // If this load is number 1 and a refresh, number 2, lands first, m_listFrom is 2 and 1 < 2
        // keeps the refreshed list.
        return asked < m_listFrom ? this->state().valueOrNull() : nullptr;
    };
    std::optional<Response> response;
    try {
        response.emplace(co_await ref.lifetime().guard(fetchPage(api, std::nullopt)));
    } catch (const LifetimeEnded&) {
        // Rethrown at once, ahead of the general handler, which would go on to read the state.
        throw;
    } catch (...) {
        // A failed load is not reported as an error when a newer list is already there.
        if (const Page* newer = overtaken()) {
            co_return *newer;
        }
        throw;
    }
    if (const Page* newer = overtaken()) {
        co_return *newer;
    }
    m_listFrom = asked;
    co_return firstPage(std::move(*response));
}

template <typename Cursor>
QCoro::Task<> PagedPostsNotifier<Cursor>::reloadFirstPage() {
    const quint64 asked = ++m_firstPagesAsked;
    const std::shared_ptr<PostsApi> api = this->ref().read(postsApiProvider);
    // A failure here goes to the caller and leaves the shown list and m_generation as they were.
    Response response = co_await this->ref().lifetime().guard(fetchPage(api, std::nullopt));
    if (asked < m_listFrom) {
        co_return;
    }
    m_listFrom = asked;
    ++m_generation;
    this->setState(AsyncValue<Page>::data(firstPage(std::move(response))));
}

template <typename Cursor>
QCoro::Task<> PagedPostsNotifier<Cursor>::loadMore(bool force) {
    const Page* current = this->state().valueOrNull();
    // Nothing to do before the first page, after the last one, or while a load runs. After a
    // failure only force tries again.
    if (!current || !current->next || current->loadingMore || (current->loadMoreFailed && !force)) {
        co_return;
    }
    // Copied because the setState below replaces the page that current points to.
    const Page start = *current;
    const int generation = m_generation;
    this->setState(AsyncValue<Page>::data(start.withLoading(true, false)));
    const std::shared_ptr<PostsApi> api = this->ref().read(postsApiProvider);
    std::optional<Response> response;
    std::exception_ptr failure;
    try {
        response.emplace(co_await this->ref().lifetime().guard(fetchPage(api, start.next)));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // Kept until after the generation check, so that a failure for an old list does not mark
        // the new one.
        failure = std::current_exception();
        logFailure(nextPageFailureLine(), failure);
    }
    // The list of this moment: likes and removals made while the page was on its way stay.
    const Page* shown = this->state().valueOrNull();
    const Page now = shown ? *shown : start;
    // No loading flag to clear here: firstPage builds the replacing list with both flags off.
    if (generation != m_generation) {
        co_return;
    }
    if (failure) {
        this->setState(AsyncValue<Page>::data(now.withLoading(false, true)));
        co_return;
    }
    PostList posts = now.posts;
    std::vector<Post> added;
    QSet<qint64> addedIds;
    for (const Post& post : filterHiddenAuthors(this->ref(), response->posts)) {
        // Pages can overlap when posts shift between requests. With 9, 8, 7 shown, a page of 7, 6,
        // 6 adds a single 6.
        if (!posts.contains(post.id) && !addedIds.contains(post.id)) {
            addedIds.insert(post.id);
            added.push_back(post);
        }
    }
    posts.insert(posts.size(), std::move(added));
    // The cursor moves on even if every post was filtered out, so the next call asks for a further
    // page.
    this->setState(AsyncValue<Page>::data(Page{std::move(posts), response->next, false, false}));
}

template <typename Cursor>
void PagedPostsNotifier<Cursor>::mapPosts(const std::function<PostList(PostList)>& change) {
    const Page* current = this->state().valueOrNull();
    if (!current) {
        return;
    }
    PostList changed = change(current->posts);
    // An unchanged list sets no state. m_generation is not raised here, so a page being loaded is
    // still appended to the changed list.
    if (changed.isSameState(current->posts)) {
        return;
    }
    this->setState(AsyncValue<Page>::data(current->withPosts(std::move(changed))));
}

template <typename Cursor>
PostPage<Cursor> PagedPostsNotifier<Cursor>::firstPage(Response response) {
    return Page{firstOfEachId(filterHiddenAuthors(this->ref(), response.posts)), std::move(response.next), false, false};
}

// The method bodies live in this source file, so each cursor type needs its own instantiation
// here.
template class PagedPostsNotifier<qint64>;
template class PagedPostsNotifier<QString>;

} // namespace ravolin
