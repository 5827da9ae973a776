#pragma once

#include "app/router/app_router.h"

#include <QWidget>
#include <functional>
#include <vector>

namespace ravolin {

class Clock;
class RoutePageFrame;
class TimerFactory;

// Draws one stack of pages: the top full page and any overlay pages above it. Pages
// below stay built, hidden, so they keep their state until their entry leaves the stack.
class NavigatorView final : public QWidget {
    Q_OBJECT
public:
    // Makes the screen of an entry as a child of parent.
    using ScreenBuilder = std::function<QWidget*(QWidget* parent, const RouteEntry& entry)>;

    NavigatorView(ScreenBuilder build, std::function<void()> dismiss, Clock& clock, TimerFactory& timers,
                  QWidget* parent = nullptr);

    // Brings the pages in line with entries: new entries get their screens built, gone
    // ones close, the rest keep their widgets.
    void sync(const std::vector<RouteEntry>& entries);

    // The page of an entry in the stack; null when it is not there.
    RoutePageFrame* pageOf(quint64 entryId) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    ScreenBuilder m_build;
    std::function<void()> m_dismiss;
    Clock& m_clock;
    TimerFactory& m_timers;
    // In stack order; pages on their way out are not here.
    std::vector<RoutePageFrame*> m_pages;
};

} // namespace ravolin
