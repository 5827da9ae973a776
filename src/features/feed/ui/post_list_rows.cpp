/*
 * Joins a post model to a lazily filled list: one callback makes an empty card, the other fills it
 * with the post of its row, and a distance check tells callers when to load more.
 */
#include "features/feed/ui/post_list_rows.h"

#include "features/feed/ui/post_card.h"

namespace ravolin {

LazyListView* makePostList(ProviderContainer& container, PostListModel* model, const QString& key, QWidget* parent) {
    auto* list = new LazyListView(parent);
    list->setObjectName(key);
    list->setColumn(kPostColumnWidth, kPostColumnMargin);
    list->setModel(model, LazyListView::RowWidgets{
                              [&container] { return new PostCard(container, false); },
                              [model](QWidget* card, int row) { static_cast<PostCard*>(card)->setPost(model->itemAt(row)); },
                          });
    return list;
}

// Strictly less: with exactly kLoadMoreDistance left it is still false.
bool isNearListEnd(const LazyListView& list) {
    return list.remainingExtent() < kLoadMoreDistance;
}

} // namespace ravolin
