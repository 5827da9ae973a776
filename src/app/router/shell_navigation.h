#pragma once

#include "app/router/app_router.h"

#include <QObject>
#include <QPointer>
#include <vector>

class QStackedWidget;

namespace ravolin {

class Clock;
class NavigatorView;
class RoutePageFrame;
class TimerFactory;

// What the shell's page gets to show and switch the branches: the current branch, the
// view of the branches (which the page places where the branch shows) and the current
// location. A branch's stack of pages is built when the branch is first shown and kept
// while another branch shows.
class ShellNavigation final : public QObject {
    Q_OBJECT
public:
    // Puts the branch view in holder until the shell's page takes it.
    ShellNavigation(AppRouter& router, Clock& clock, TimerFactory& timers, QWidget* holder);
    ~ShellNavigation() override;

    int currentIndex() const { return m_current; }
    QWidget* branchView() const;
    QString location() const { return m_router.location(); }
    int branchCount() const;

    // Shows a branch with its stack as it was; with initialLocation, only its root page.
    void goBranch(int index, bool initialLocation = false);

    // The page of an entry in one of the branches' stacks; null when none holds it.
    RoutePageFrame* pageOf(quint64 entryId) const;

    // Brings the branches in line with the router's stacks.
    void sync(const ShellStacks& stacks);

signals:
    // The current branch or the location changed.
    void changed();

private:
    AppRouter& m_router;
    Clock& m_clock;
    TimerFactory& m_timers;
    QPointer<QStackedWidget> m_branches;
    std::vector<NavigatorView*> m_navigators;
    int m_current = -1;
    QString m_location;
};

} // namespace ravolin
