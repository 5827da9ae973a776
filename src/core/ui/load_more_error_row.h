#pragma once

#include <QWidget>
#include <functional>

class QPushButton;
class QStackedLayout;

namespace ravolin {

class ThemedText;

// What the row after a paged list needs to know of the list's next page.
struct LoadMoreState {
    bool loadingMore = false;
    bool loadMoreFailed = false;
};

// The row after the last item of a paged list: a spinner while the next page loads,
// "Couldn't load more" with a "Try again" button (key "loadMoreRetry") after a failed
// attempt, else an empty 24 px row.
class LoadMoreErrorRow final : public QWidget {
    Q_OBJECT
public:
    explicit LoadMoreErrorRow(std::function<void()> onRetry, QWidget* parent = nullptr);

    void setState(const LoadMoreState& state);
    // 0: empty, 1: spinner, 2: failure.
    int shownPart() const;

protected:
    bool event(QEvent* event) override;

private:
    void fitHeight();

    QStackedLayout* m_parts;
    QWidget* m_failure;
    ThemedText* m_failureText;
    QPushButton* m_retry;
};

} // namespace ravolin
