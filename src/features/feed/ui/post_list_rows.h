#pragma once

#include "features/feed/post.h"
#include "features/feed/ui/lazy_list_view.h"

#ifndef Q_MOC_RUN
#include "core/state/keyed_list_model.h"
#endif

namespace ravolin {

class ProviderContainer;

using PostListModel = KeyedListModel<Post>;

// How near the end of a list of posts a scroll asks for the next page.
inline constexpr int kLoadMoreDistance = 600;
// The column of a list of posts: its largest width, and its least margin at each side.
inline constexpr int kPostColumnWidth = 680;
inline constexpr int kPostColumnMargin = 13;

// A list of posts, one card per post in the rows near sight, in the posts' column.
LazyListView* makePostList(ProviderContainer& container, PostListModel* model, const QString& key, QWidget* parent = nullptr);

// Whether the end of list lies within kLoadMoreDistance below sight.
bool isNearListEnd(const LazyListView& list);

} // namespace ravolin
