#pragma once

#include "core/async/completer.h"
#include "core/ui/back_button_dispatcher.h"
#include "app/router/route.h"
#include "app/router/router_refresh.h"

#include <QHash>

#include <QObject>
#include <any>
#include <memory>
#include <optional>
#include <vector>

namespace ravolin {

// One page in a stack of pages.
struct RouteEntry {
    // Unique for the router's life: the view keeps a page's widgets while its entry stays.
    quint64 id = 0;
    // Null for the shell's page and the error page.
    const Route* route = nullptr;
    RouteState state;
    bool shell = false;
    // For the error page: what went wrong.
    QString error;
};

// The stacks of the shell's branches. A branch's stack is empty until it is first shown.
struct ShellStacks {
    std::vector<std::vector<RouteEntry>> branches;
    int current = 0;
};

// Turns locations into stacks of pages. Every navigation first passes the redirect of the
// session held by the refresh holder, and the redirect runs again whenever the holder
// tells of a new session. go() replaces the stack of the location's navigator (the root,
// or the shell branch the location is in, keeping the other branches' stacks); push()
// adds the location's page on top of that stack. A page of the shell closes the pages
// over the shell, so it is in sight. Unknown locations show the error page alone. The
// view (RouterView) draws what changed() announces.
class AppRouter final : public QObject {
    Q_OBJECT
public:
    // Starts at "/", which the redirect replaces at once.
    AppRouter(RouteTable table, std::shared_ptr<RouterRefresh> refresh);
    ~AppRouter() override;

    const ShellRoute* shellRoute() const { return m_shellRoute; }

    // The location of the page on top, with its query.
    QString location() const;

    void go(const QString& location, std::any extra = {});
    // Answers the id of the page on top afterwards: the pushed one.
    quint64 push(const QString& location, std::any extra = {});
    // Closes the top page of the innermost stack that has more than one; false when
    // there is none.
    bool pop();
    // Whether pop() would close a page.
    bool canPop() const;
    // Shows a shell branch with its stack as it was, or with only its root page when
    // initialLocation is set or the branch was never shown.
    void goBranch(int index, bool initialLocation = false);

    // Whether the page of entryId is in sight: the top of its stack, in the current
    // branch for a branch page, with no page over the shell.
    bool isShown(quint64 entryId) const;
    // Completes once the page of entryId is in no stack; at once when it is in none now.
    SharedFuture<void> closed(quint64 entryId);

    // Answers the user's "back"; the router's own answer is pop().
    BackButtonDispatcher& backButtonDispatcher() { return m_back; }

    const std::vector<RouteEntry>& rootStack() const { return m_root; }
    // Null while the shell is not part of the root stack.
    const ShellStacks* shellStacks() const { return m_shell ? &*m_shell : nullptr; }

signals:
    // The stacks, and so the location, changed.
    void changed();

private:
    struct Match;
    struct Resolved;

    Resolved resolve(const QString& location) const;
    std::optional<Match> match(const QString& path) const;
    std::vector<RouteEntry> entriesFor(const Resolved& resolved, const std::vector<RouteEntry>& reusable, std::any extra);
    RouteEntry newEntry(const Route* route, RouteState state);
    void navigate(const QString& location, std::any extra, bool push);
    void closePagesOverShell();
    void showError(const QString& location, const QString& error);
    void refresh();
    quint64 topEntryId() const;
    bool holds(quint64 entryId) const;
    void settleClosedPages();

    RouteTable m_table;
    const ShellRoute* m_shellRoute = nullptr;
    std::shared_ptr<RouterRefresh> m_refresh;
    std::vector<RouteEntry> m_root;
    std::optional<ShellStacks> m_shell;
    BackButtonDispatcher m_back;
    quint64 m_nextId = 1;
    // The callers waiting for a page to close, by its entry id.
    QHash<quint64, Completer<void>> m_closeWaits;
};

} // namespace ravolin
