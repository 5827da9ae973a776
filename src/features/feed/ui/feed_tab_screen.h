#pragma once

#include "core/state/consumer_widget.h"
#include "core/ui/card_box.h"
#include "features/feed/ui/post_list_rows.h"

#include <QCoroTask>

class QPushButton;

namespace ravolin {

class EmptyState;
class ErrorRetryView;
class LoadMoreErrorRow;
class PageHeader;
class ProfileAvatar;
class RvIconButton;
class ThemedText;

// The prompt to write a post ("composerPrompt"): the user's avatar, "Share something with
// your community…" and a photo mark ("composerPromptImage"); a tap anywhere opens the
// composer.
class ComposerPrompt final : public ConsumerWidget {
    Q_OBJECT
public:
    ComposerPrompt(ProviderContainer& container, QWidget* parent);

    ThemedText* promptText() const { return m_text; }
    ProfileAvatar* avatar() const { return m_avatar; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    CardBox* m_card;
    ProfileAvatar* m_avatar;
    ThemedText* m_text;
};

// "/home/feed": the friends' posts, newest first, page by page, under the page header, the
// prompt to write a post and the friend suggestions. The content is a column at most 680
// wide, centred, at least 13 from the sides. It loads the next page when the user scrolls
// within 600 px of the end (a list shorter than the page: at the first scroll), reloads on
// a pull past the top (a failure in a snack bar, the list kept) and quietly whenever the
// app comes back to the front. A first load shows a spinner, a failed one the error with
// "Try again"; an empty feed leads to finding people.
class FeedTabScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit FeedTabScreen(QWidget* parent);
    ~FeedTabScreen() override;

    LazyListView* list() const { return m_list; }
    PostListModel* model() const { return m_model; }

    // Loads the first page again; a failure is told in a snack bar.
    QCoro::Task<> onPullToRefresh();
    // The scroll position moved: the next page when the end is near.
    void onScroll();

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    // A page header with its "Write a post" action.
    PageHeader* makeHeader(QWidget* parent);
    void retranslate();
    void goCompose();

    QList<PageHeader*> m_headers;
    QList<RvIconButton*> m_writeButtons;
    QWidget* m_loadingPage;
    QWidget* m_errorPage;
    ErrorRetryView* m_error;
    LazyListView* m_list;
    PostListModel* m_model;
    EmptyState* m_empty;
    QPushButton* m_findPeople;
    LoadMoreErrorRow* m_footer;
    QMetaObject::Connection m_lifecycle;
};

} // namespace ravolin
