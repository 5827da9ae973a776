#pragma once

#include <QString>
#include <QUrlQuery>
#include <any>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QWidget;

namespace ravolin {

class ShellNavigation;

// What a page builder gets of its match.
struct RouteState {
    // The location navigated to, with its query.
    QString location;
    // The path this route matched (for a page below the leaf, the part up to it).
    QString matchedPath;
    QUrlQuery query;
    // The object passed along with the navigation; empty when none was.
    std::any extra;
    // The page's identity in its stack: a page with another key is a new page.
    QString pageKey;

    // The decoded text of a query parameter; none when it is absent.
    std::optional<QString> queryParameter(const QString& name) const;
};

// How a route's page shows. Wide windows (kWideWindowWidth and more) show the overlay
// kinds over the page below, behind a dimmed barrier; narrower windows show them as
// full pages like the rest.
enum class RoutePresentation {
    fullPage,
    // Framed in a DialogCard.
    dialogOverlay,
    // The screen itself, which draws its own panel.
    panelOverlay,
};

// The window width from which overlay routes show as overlays.
inline constexpr int kWideWindowWidth = 1100;

// Makes a route's screen as a child of parent.
using PageBuilder = std::function<QWidget*(QWidget* parent, const RouteState& state)>;

// One route: a top-level route has an absolute path, a child route one path segment.
struct Route {
    QString path;
    PageBuilder builder;
    RoutePresentation presentation = RoutePresentation::fullPage;
    // The query parameter whose text is the page key; empty: the matched path is.
    QString keyParameter;
    std::vector<Route> routes;
};

// Makes the shell's page, which shows navigation.branchView().
using ShellBuilder = std::function<QWidget*(QWidget* parent, ShellNavigation& navigation)>;

// A page around branches of routes, each with its own stack of pages; the shell's page
// shows the current branch's stack.
struct ShellRoute {
    ShellBuilder builder;
    // The root route of each branch, in branch order.
    std::vector<Route> branches;
};

using RouteNode = std::variant<Route, ShellRoute>;

// The top-level routes, matched in order.
using RouteTable = std::vector<RouteNode>;

} // namespace ravolin
