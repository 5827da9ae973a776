#pragma once

#include "app/router/shell_navigation.h"

#include <QPointer>
#include <QWidget>

namespace ravolin {

class AppRouter;
class Clock;
class NavigatorView;
class TimerFactory;
struct RouteEntry;

// Shows the router's pages: the root stack, and inside the shell's page the branches.
// It follows every change of the router.
class RouterView final : public QWidget {
    Q_OBJECT
public:
    RouterView(AppRouter& router, Clock& clock, TimerFactory& timers, QWidget* parent = nullptr);
    ~RouterView() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    // Tells every page whether it is in sight now.
    void showVisibility();
    QWidget* buildRootScreen(QWidget* parent, const RouteEntry& entry);

    AppRouter& m_router;
    Clock& m_clock;
    TimerFactory& m_timers;
    NavigatorView* m_root;
    QPointer<ShellNavigation> m_shell;
    quint64 m_shellEntryId = 0;
};

} // namespace ravolin
