/*
 * Mirrors the router's state in widgets: a change signal syncs the root navigator, then the
 * shell's branches, then the visibility of the pages. The shell's navigation is created while the
 * root stack syncs, as a side effect of building the shell's entry, so the root has to go first.
 * Barrier taps and the error page's button go back to the router as pop and go calls.
 */
#include "app/router/router_view.h"

#include "app/router/app_router.h"
#include "app/router/navigator_view.h"
#include "app/router/route_page_frame.h"
#include "app/router/router_error_page.h"
#include "app/router/shell_navigation.h"

#include "core/ui/page_visibility.h"

#include <QResizeEvent>

namespace ravolin {

RouterView::RouterView(AppRouter& router, Clock& clock, TimerFactory& timers, QWidget* parent)
    : QWidget(parent),
      m_router(router),
      m_clock(clock),
      m_timers(timers),
      m_root(new NavigatorView([this](QWidget* parent, const RouteEntry& entry) { return buildRootScreen(parent, entry); },
                               [this] { m_router.pop(); }, clock, timers, this)) {
    setObjectName(QStringLiteral("routerView"));
    connect(&m_router, &AppRouter::changed, this, &RouterView::sync);
    // Shows the stack the router already has, as the signal reports only later changes.
    sync();
}

RouterView::~RouterView() = default;

void RouterView::resizeEvent(QResizeEvent*) {
    m_root->setGeometry(rect());
}

void RouterView::sync() {
    m_root->sync(m_router.rootStack());
    const ShellStacks* stacks = m_router.shellStacks();
    // m_shell gets the branches only while the entry it was built for is at the bottom of the root
    // stack.
    if (m_shell && stacks && m_router.rootStack().front().id == m_shellEntryId) {
        m_shell->sync(*stacks);
    }
    showVisibility();
}

void RouterView::showVisibility() {
    const auto show = [this](RoutePageFrame* page, quint64 entryId) {
        if (page) {
            page->visibility()->setShown(m_router.isShown(entryId));
        }
    };
    for (const RouteEntry& entry : m_router.rootStack()) {
        show(m_root->pageOf(entry.id), entry.id);
    }
    const ShellStacks* stacks = m_router.shellStacks();
    if (!m_shell || !stacks) {
        return;
    }
    for (const std::vector<RouteEntry>& stack : stacks->branches) {
        for (const RouteEntry& entry : stack) {
            show(m_shell->pageOf(entry.id), entry.id);
        }
    }
}

// An entry with neither shell nor route is one that matched nothing, and gets the error page.
QWidget* RouterView::buildRootScreen(QWidget* parent, const RouteEntry& entry) {
    if (entry.shell) {
        m_shell = new ShellNavigation(m_router, m_clock, m_timers, parent);
        m_shellEntryId = entry.id;
        return m_router.shellRoute()->builder(parent, *m_shell);
    }
    if (!entry.route) {
        return new RouterErrorPage(entry.state.location, entry.error, [this] { m_router.go(QStringLiteral("/")); }, parent);
    }
    return entry.route->builder(parent, entry.state);
}

} // namespace ravolin
