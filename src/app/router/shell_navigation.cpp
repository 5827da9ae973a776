/*
 * Keeps a slot for a navigator per shell branch inside one stacked widget and brings them in line
 * with the router's stacks. Control runs one way: goBranch and a navigator's pop callback only ask
 * the router, and the widgets follow once sync is called with the resulting stacks.
 */
#include "app/router/shell_navigation.h"

#include "app/router/navigator_view.h"

#include <QStackedWidget>

namespace ravolin {

ShellNavigation::ShellNavigation(AppRouter& router, Clock& clock, TimerFactory& timers, QWidget* holder)
    : QObject(holder), m_router(router), m_clock(clock), m_timers(timers), m_branches(new QStackedWidget(holder)) {
    m_branches->setObjectName(QStringLiteral("shellBranches"));
    // Slots are numbered as the route's branches; null marks a branch that has not been current
    // yet.
    m_navigators.resize(router.shellRoute()->branches.size(), nullptr);
}

ShellNavigation::~ShellNavigation() = default;

QWidget* ShellNavigation::branchView() const {
    return m_branches;
}

int ShellNavigation::branchCount() const {
    return static_cast<int>(m_navigators.size());
}

void ShellNavigation::goBranch(int index, bool initialLocation) {
    m_router.goBranch(index, initialLocation);
}

RoutePageFrame* ShellNavigation::pageOf(quint64 entryId) const {
    for (const NavigatorView* navigator : m_navigators) {
        if (RoutePageFrame* page = navigator ? navigator->pageOf(entryId) : nullptr) {
            return page;
        }
    }
    return nullptr;
}

void ShellNavigation::sync(const ShellStacks& stacks) {
    // The view can be destroyed before this object, and the navigators are its children, so
    // nothing below may run then.
    if (!m_branches) {
        return;
    }
    for (std::size_t i = 0; i < m_navigators.size(); ++i) {
        const bool current = static_cast<int>(i) == stacks.current;
        // If branch 1 is current first, only slot 1 is filled; when branch 0 follows, slot 0 is
        // filled too and both are synced.
        if (!m_navigators[i] && current) {
            m_navigators[i] = new NavigatorView(
                [](QWidget* parent, const RouteEntry& entry) { return entry.route->builder(parent, entry.state); },
                [this] { m_router.pop(); }, m_clock, m_timers, m_branches);
            m_navigators[i]->setObjectName(QStringLiteral("branch-%1").arg(i));
            m_branches->addWidget(m_navigators[i]);
        }
        if (m_navigators[i]) {
            m_navigators[i]->sync(stacks.branches[i]);
        }
    }
    // The index must lie within the slots; the loop has then made sure that this one is filled.
    m_branches->setCurrentWidget(m_navigators[static_cast<std::size_t>(stacks.current)]);
    const QString location = m_router.location();
    if (stacks.current != m_current || location != m_location) {
        // Stored before the signal, so a slot that reads currentIndex() gets the new value. The
        // initial -1 makes the first sync emit.
        m_current = stacks.current;
        m_location = location;
        emit changed();
    }
}

} // namespace ravolin
