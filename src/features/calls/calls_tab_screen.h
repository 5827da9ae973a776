#pragma once

#include "core/state/consumer_widget.h"
#include "features/calls/call_history_paging.h"
#include "features/calls/chat_call_action.h"

#include <QMetaObject>

class QPushButton;
class QVBoxLayout;

namespace ravolin {

class CallsCard;
class EmptyState;
class ErrorRetryView;
class FullScreenCallCard;
class LoadMoreErrorRow;
class PageHeaderBar;
class ProgressSpinner;
class PullToRefreshArea;
class QuickCallCard;
class RvIconButton;
class SegmentedChoice;
struct User;

// The calls tab ("/home/calls"): the history of all or of the missed calls, paged as the
// list is scrolled and pulled to refresh, each past call with a button to call again; the
// quick call card with the first friends (signed in only) and the new-call sheet behind
// the header's "New call". The first page loads when the tab is made and again when a
// call ends.
class CallsTabScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    // Less than this much of the list below the visible part asks for the next page.
    static constexpr int kNextPageReach = 400;

    explicit CallsTabScreen(QWidget* parent);
    ~CallsTabScreen() override;

    CallHistoryPaging& paging() { return *m_paging; }
    PullToRefreshArea* list() const { return m_list; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followGroupCalls(std::shared_ptr<GroupCallActions> groupCalls);
    void showHistory();
    void onScrolled(int remainingBelow);
    void onRefreshFailed(const std::exception_ptr& failure);
    void callFriend(const User& friendUser, CallKind kind);

    CallHistoryPaging* m_paging;
    CallStartContext m_calls;
    QMetaObject::Connection m_liveGroupCalls;
    bool m_signedIn = false;

    PageHeaderBar* m_header;
    RvIconButton* m_newCall;
    FullScreenCallCard* m_fullScreenCard;
    PullToRefreshArea* m_list;
    QuickCallCard* m_quickCall;
    SegmentedChoice* m_filter;
    ProgressSpinner* m_loading;
    CallsCard* m_card;
    EmptyState* m_empty;
    EmptyState* m_emptyMissed;
    EmptyState* m_error;
    QPushButton* m_retry;
    LoadMoreErrorRow* m_footer;
    QWidget* m_emptyGap;
    QWidget* m_filler;
};

} // namespace ravolin
