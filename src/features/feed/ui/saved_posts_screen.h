#pragma once

#include "core/state/consumer_widget.h"
#include "features/feed/ui/post_list_rows.h"

namespace ravolin {

class EmptyState;
class ErrorRetryView;
class LoadMoreErrorRow;
class LoadingView;
class RvIconButton;
class ThemedText;

// "/home/me/saved": the posts the user saved, in the server's order, page by page as the
// user scrolls within 600 px of the end ("savedList"). A post unsaved on its card leaves
// the list at once. No pull to refresh: a failed first page has "Try again", a failed
// later page its footer's.
class SavedPostsScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit SavedPostsScreen(QWidget* parent);

    LazyListView* list() const { return m_list; }
    PostListModel* model() const { return m_model; }
    void onScroll();

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    RvIconButton* m_back;
    ThemedText* m_title;
    LoadingView* m_loading;
    ErrorRetryView* m_error;
    EmptyState* m_empty;
    LazyListView* m_list;
    PostListModel* m_model;
    LoadMoreErrorRow* m_footer;
};

} // namespace ravolin
