#pragma once

#include "core/async/lifetime.h"

#include <QCoroTask>
#include <QScrollArea>
#include <functional>

namespace ravolin {

class ProgressSpinner;

// A vertically scrolling area that refreshes when pulled past its top: a wheel or
// touchpad scroll upwards that goes kPullDistance past the top, or F5. While the refresh
// runs (the area waits for it) a spinner shows at the top, and no other refresh starts.
class PullToRefreshArea final : public QScrollArea {
    Q_OBJECT
public:
    // How far past the top a scroll must go to refresh.
    static constexpr qreal kPullDistance = 80;

    explicit PullToRefreshArea(QWidget* parent = nullptr);

    void setOnRefresh(std::function<QCoro::Task<>()> refresh) { m_refresh = std::move(refresh); }
    bool isRefreshing() const { return m_refreshing; }
    // Refreshes as a pull does.
    void refresh();

signals:
    // The content moved; how much of it remains below the visible part, in px.
    void scrolled(int remainingBelow);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> runRefresh();
    void placeSpinner();

    std::function<QCoro::Task<>()> m_refresh;
    ProgressSpinner* m_spinner;
    qreal m_pulled = 0;
    bool m_refreshing = false;
    Lifetime m_lifetime;
};

} // namespace ravolin
