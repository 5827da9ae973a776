/*
 * Resolves each location through the session's redirect and the route table, then rebuilds the
 * page stacks from the result. go() and push() both run navigate(), which calls resolve() and
 * match(), builds entries with entriesFor(), and emits changed() once the stacks are complete. The
 * pages live in m_root and, below the shell's entry, in one stack for each branch of m_shell.
 * m_shell is set exactly while the bottom entry of m_root is the shell's, and several methods
 * dereference it on that ground. Code that alters a stack must emit changed() afterwards, because
 * that also completes the futures of pages that are gone.
 */
#include "app/router/app_router.h"

#include "app/router/session_redirect.h"
#include "core/util/error.h"

#include <QUrl>
#include <algorithm>

namespace ravolin {

namespace {

// Redirects followed for one navigation before it counts as a loop.
constexpr int kRedirectLimit = 5;

// The platform's default location, where the router starts.
const QString kInitialLocation = QStringLiteral("/");

// Empty parts are skipped, so "/" gives no segments, and an absolute path such as "/home/chats"
// and a child path such as "room" split the same way.
QStringList segmentsOf(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// One form per location: a trailing slash dropped, an empty path made "/", no fragment.
QString canonicalLocation(const QString& location) {
    // For example, "/home/chats/room/?id=7#x" becomes "/home/chats/room?id=7".
    const QUrl url(location);
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    if (path.isEmpty()) {
        path = kInitialLocation;
    }
    // The query stays encoded because stateAt() parses this string again: an escaped "&" inside a
    // value must not turn into a separator.
    const QString query = url.query(QUrl::FullyEncoded);
    return query.isEmpty() ? path : path + QLatin1Char('?') + query;
}

QString pathOf(const QString& location) {
    return QUrl(location).path();
}

RouteState stateAt(const QString& location, const QString& matchedPath) {
    RouteState state;
    state.location = location;
    state.matchedPath = matchedPath;
    state.query = QUrlQuery(QUrl(location));
    return state;
}

// The key decides whether entriesFor() may keep a page. Without a key parameter it is the matched
// path, so a change of query alone keeps the page; with one it is that parameter's text, and a
// missing parameter counts as an empty key.
QString pageKeyOf(const Route& route, const RouteState& state) {
    if (route.keyParameter.isEmpty()) {
        return state.matchedPath;
    }
    return state.queryParameter(route.keyParameter).value_or(QString());
}

} // namespace

// The routes a path goes through, from the top-level route to the leaf.
struct AppRouter::Match {
    std::vector<const Route*> chain;
    // Runs parallel to chain: entry i is the path matched up to and including route i.
    std::vector<QString> matchedPaths;
    // The shell branch the routes are in; -1 outside the shell.
    int branch = -1;
};

// A location after the redirect, with its match; no match means the error page.
struct AppRouter::Resolved {
    QString location;
    std::optional<Match> match;
    QString error;
};

namespace {

// Depth-first search that consumes segments from index from. For "/home/chats/room", the route
// "/home/chats" takes two segments and its child "room" the third, leaving two routes in out.
// Success needs every segment used up. Match is a template parameter because a free function can
// deduce the private AppRouter::Match but not name it.
template <typename Match>
bool matchRoute(const Route& route, const QStringList& segments, qsizetype from, const QString& base, Match& out) {
    const QStringList own = segmentsOf(route.path);
    if (from + own.size() > segments.size()) {
        return false;
    }
    for (qsizetype i = 0; i < own.size(); ++i) {
        if (segments[from + i] != own[i]) {
            return false;
        }
    }
    const QString matched = base + QLatin1Char('/') + own.join(QLatin1Char('/'));
    // This stores a pointer into the route table, which also ends up in the page entries, so the
    // table must not change while the router lives.
    out.chain.push_back(&route);
    out.matchedPaths.push_back(matched);
    const qsizetype next = from + own.size();
    if (next == segments.size()) {
        return true;
    }
    for (const Route& child : route.routes) {
        if (matchRoute(child, segments, next, matched, out)) {
            return true;
        }
    }
    // No child took the remaining segments, so this route's own entries are removed again and the
    // caller can try the next sibling with out as it was.
    out.chain.pop_back();
    out.matchedPaths.pop_back();
    return false;
}

} // namespace

// The shell pointer is taken from m_table, after the move, so that it points at the router's own
// copy. The table should hold at most one shell: the last one is remembered here, while match()
// searches each. The first go() comes last because it needs the shell pointer and the connections
// in place.
AppRouter::AppRouter(RouteTable table, std::shared_ptr<RouterRefresh> refresh)
    : m_table(std::move(table)), m_refresh(std::move(refresh)) {
    for (const RouteNode& node : m_table) {
        if (const auto* shell = std::get_if<ShellRoute>(&node)) {
            m_shellRoute = shell;
        }
    }
    m_back.addCallback([this] { return pop(); });
    connect(m_refresh.get(), &RouterRefresh::changed, this, &AppRouter::refresh);
    // First, so that a waiter hears of a closed page before anything draws the change.
    connect(this, &AppRouter::changed, this, &AppRouter::settleClosedPages);
    go(kInitialLocation);
}

AppRouter::~AppRouter() {
    // Every page goes with the router.
    for (const Completer<void>& wait : std::as_const(m_closeWaits)) {
        wait.complete();
    }
}

QString AppRouter::location() const {
    if (m_root.empty()) {
        return kInitialLocation;
    }
    const RouteEntry& top = m_root.back();
    if (top.shell && m_shell) {
        const auto& stack = m_shell->branches[static_cast<std::size_t>(m_shell->current)];
        if (!stack.empty()) {
            return stack.back().state.location;
        }
    }
    return top.state.location;
}

void AppRouter::go(const QString& location, std::any extra) {
    navigate(location, std::move(extra), false);
}

// If the location ends at the error page, the id is that page's, since showError() replaces the
// whole root stack.
quint64 AppRouter::push(const QString& location, std::any extra) {
    navigate(location, std::move(extra), true);
    return topEntryId();
}

quint64 AppRouter::topEntryId() const {
    const RouteEntry& top = m_root.back();
    if (top.shell && m_shell) {
        const auto& stack = m_shell->branches[static_cast<std::size_t>(m_shell->current)];
        if (!stack.empty()) {
            return stack.back().id;
        }
    }
    return top.id;
}

// While the shell is on top, the id is compared with the current branch's top page, so the shell
// entry's own id answers false.
bool AppRouter::isShown(quint64 entryId) const {
    if (m_root.empty()) {
        return false;
    }
    const RouteEntry& top = m_root.back();
    if (!top.shell) {
        return top.id == entryId;
    }
    const auto& stack = m_shell->branches[static_cast<std::size_t>(m_shell->current)];
    return !stack.empty() && stack.back().id == entryId;
}

// Hidden branches are searched too: a page in a branch that is not current still counts as open.
bool AppRouter::holds(quint64 entryId) const {
    const auto inStack = [entryId](const std::vector<RouteEntry>& stack) {
        return std::any_of(stack.begin(), stack.end(), [entryId](const RouteEntry& entry) { return entry.id == entryId; });
    };
    if (inStack(m_root)) {
        return true;
    }
    return m_shell && std::any_of(m_shell->branches.begin(), m_shell->branches.end(), inStack);
}

// Callers asking about the same open page share one completer. An id found in no stack, including
// one that was never given out, gets a completed future.
SharedFuture<void> AppRouter::closed(quint64 entryId) {
    if (const auto waiting = m_closeWaits.constFind(entryId); waiting != m_closeWaits.cend()) {
        return waiting->future();
    }
    Completer<void> wait;
    if (holds(entryId)) {
        m_closeWaits.insert(entryId, wait);
    } else {
        wait.complete();
    }
    return wait.future();
}

void AppRouter::settleClosedPages() {
    for (auto wait = m_closeWaits.begin(); wait != m_closeWaits.end();) {
        if (holds(wait.key())) {
            ++wait;
            continue;
        }
        wait->complete();
        wait = m_closeWaits.erase(wait);
    }
}

// With the shell on top only the current branch counts, so at a branch's root page this is false
// even if other branches hold more pages.
bool AppRouter::canPop() const {
    if (m_root.empty()) {
        return false;
    }
    if (!m_root.back().shell) {
        return m_root.size() >= 2;
    }
    return m_shell->branches[static_cast<std::size_t>(m_shell->current)].size() >= 2;
}

// The page uncovered keeps its entry and id; the redirect is not run for it.
bool AppRouter::pop() {
    if (!canPop()) {
        return false;
    }
    if (m_root.back().shell) {
        m_shell->branches[static_cast<std::size_t>(m_shell->current)].pop_back();
    } else {
        m_root.pop_back();
    }
    emit changed();
    return true;
}

// Throws StateError when the table has no shell or the index is out of range.
void AppRouter::goBranch(int index, bool initialLocation) {
    if (!m_shellRoute || index < 0 || index >= static_cast<int>(m_shellRoute->branches.size())) {
        throw StateError(QStringLiteral("no shell branch ") + QString::number(index));
    }
    const auto& stack = m_shell ? m_shell->branches[static_cast<std::size_t>(index)] : std::vector<RouteEntry>{};
    if (initialLocation || stack.empty()) {
        go(m_shellRoute->branches[static_cast<std::size_t>(index)].path);
        return;
    }
    // The session may have changed while the branch was hidden, so its top location is checked
    // again. If it passes, the stack is shown directly and not through go(), which would rebuild
    // it from the location and lose pages that were pushed.
    const QString restored = stack.back().state.location;
    if (redirectLocation(m_refresh->value(), pathOf(restored))) {
        go(restored);
        return;
    }
    closePagesOverShell();
    m_shell->current = index;
    emit changed();
}

AppRouter::Resolved AppRouter::resolve(const QString& location) const {
    QString current = canonicalLocation(location);
    for (int redirects = 0;; ++redirects) {
        const std::optional<QString> target = redirectLocation(m_refresh->value(), pathOf(current));
        if (!target) {
            break;
        }
        // Five redirects are followed; if the location reached by the fifth asks for a sixth, the
        // error page is shown.
        if (redirects == kRedirectLimit) {
            return {current, std::nullopt, QStringLiteral("Too many redirects")};
        }
        current = canonicalLocation(*target);
    }
    std::optional<Match> found = match(pathOf(current));
    if (!found) {
        return {current, std::nullopt, QStringLiteral("No page for ") + current};
    }
    return {current, std::move(found), {}};
}

// The first match in table order wins, and a shell's branches are tried at the shell's place in
// the table.
std::optional<AppRouter::Match> AppRouter::match(const QString& path) const {
    const QStringList segments = segmentsOf(path);
    for (const RouteNode& node : m_table) {
        if (const auto* route = std::get_if<Route>(&node)) {
            Match found;
            if (matchRoute(*route, segments, 0, QString(), found)) {
                return found;
            }
            continue;
        }
        const auto& shell = std::get<ShellRoute>(node);
        for (std::size_t branch = 0; branch < shell.branches.size(); ++branch) {
            Match found;
            if (matchRoute(shell.branches[branch], segments, 0, QString(), found)) {
                found.branch = static_cast<int>(branch);
                return found;
            }
        }
    }
    return std::nullopt;
}

// The stack of a navigation to resolved. Pages of reusable that stand at the same place
// with the same route and key are kept, so their widgets and state stay; only the
// location they stand for moves on. A page given an object is always new, since its
// screen was made with what it was given.
std::vector<RouteEntry> AppRouter::entriesFor(const Resolved& resolved, const std::vector<RouteEntry>& reusable,
                                              std::any extra) {
    const Match& found = *resolved.match;
    std::vector<RouteEntry> entries;
    bool reusing = true;
    for (std::size_t i = 0; i < found.chain.size(); ++i) {
        const bool leaf = i + 1 == found.chain.size();
        // Only the leaf carries the full location with its query. For "/home/chats/room?id=7", the
        // page below stands for plain "/home/chats".
        RouteState state = stateAt(leaf ? resolved.location : found.matchedPaths[i], found.matchedPaths[i]);
        if (leaf) {
            state.extra = std::move(extra);
        }
        const Route* route = found.chain[i];
        state.pageKey = pageKeyOf(*route, state);
        // Once one page differs, every page above it is new as well. Going from
        // "/home/chats/room?id=7" to "?id=8" keeps the chats page, but the keys "7" and "8"
        // differ, so the room gets a new entry.
        reusing = reusing && i < reusable.size() && reusable[i].route == route &&
                  reusable[i].state.pageKey == state.pageKey && !state.extra.has_value();
        if (reusing) {
            RouteEntry kept = reusable[i];
            kept.state = std::move(state);
            entries.push_back(std::move(kept));
        } else {
            entries.push_back(newEntry(route, std::move(state)));
        }
    }
    return entries;
}

// Ids start at 1 and are not reused, so 0 never names a page.
RouteEntry AppRouter::newEntry(const Route* route, RouteState state) {
    RouteEntry entry;
    entry.id = m_nextId++;
    entry.route = route;
    entry.state = std::move(state);
    return entry;
}

void AppRouter::navigate(const QString& location, std::any extra, bool push) {
    const Resolved resolved = resolve(location);
    if (!resolved.match) {
        showError(resolved.location, resolved.error);
        return;
    }
    const Match& found = *resolved.match;
    if (found.branch < 0) {
        if (push && !m_root.empty()) {
            // The whole chain is built but only its leaf is used, so a push skips some ids. With
            // nothing to reuse, pushing a location already on top still adds a separate page.
            std::vector<RouteEntry> leaf = entriesFor(resolved, {}, std::move(extra));
            m_root.push_back(std::move(leaf.back()));
        } else {
            m_shell.reset();
            m_root = entriesFor(resolved, m_root, std::move(extra));
        }
        emit changed();
        return;
    }
    const auto branch = static_cast<std::size_t>(found.branch);
    // Entering the shell from outside replaces the root stack and starts with all branches empty.
    // push is cleared so that the target branch gets its full chain, with its root page
    // underneath.
    if (!m_shell) {
        m_shell.emplace();
        m_shell->branches.resize(m_shellRoute->branches.size());
        RouteEntry shellEntry = newEntry(nullptr, stateAt(resolved.location, QString()));
        shellEntry.shell = true;
        m_root = {std::move(shellEntry)};
        push = false;
    }
    auto& stack = m_shell->branches[branch];
    if (push && !stack.empty()) {
        std::vector<RouteEntry> leaf = entriesFor(resolved, {}, std::move(extra));
        stack.push_back(std::move(leaf.back()));
    } else {
        stack = entriesFor(resolved, stack, std::move(extra));
    }
    // The page shows in its branch, so the pages over the shell close.
    closePagesOverShell();
    m_shell->current = found.branch;
    emit changed();
}

// Needs the shell's entry in m_root; without it the loop would run past an empty stack. It does
// not emit changed(), so the caller must.
void AppRouter::closePagesOverShell() {
    while (!m_root.back().shell) {
        m_root.pop_back();
    }
}

// Dropping the shell also closes the pages of all its branches, and the error page, being alone,
// cannot be popped.
void AppRouter::showError(const QString& location, const QString& error) {
    m_shell.reset();
    RouteEntry entry = newEntry(nullptr, stateAt(location, pathOf(location)));
    entry.error = error;
    m_root = {std::move(entry)};
    emit changed();
}

// The stacks stay untouched unless the new session redirects the location in sight. Then go()
// resolves that location again and follows the redirect. Hidden branches are checked later, in
// goBranch().
void AppRouter::refresh() {
    const QString current = location();
    if (redirectLocation(m_refresh->value(), pathOf(current))) {
        go(current);
    }
}

} // namespace ravolin
