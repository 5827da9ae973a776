#pragma once

#include "core/async/completer.h"
#include "core/state/provider.h"

#include <QString>
#include <any>
#include <functional>

namespace ravolin {

// How the screens of a feature move to another page. The app's router does it; start-up
// puts it in.
struct Navigation {
    // Shows location's page in place of the pages of its stack.
    std::function<void(const QString& location)> go;
    // Puts location's page on top of its stack.
    std::function<void(const QString& location)> push;
    // Closes the top page of the innermost stack that has more than one; false when
    // there is none.
    std::function<bool()> pop;
    // Whether pop() would close a page.
    std::function<bool()> canPop;
    // The location of the page on top, with its query.
    std::function<QString()> location;
    // go, with an object for the page location opens (a User for a profile page).
    std::function<void(const QString& location, std::any extra)> goWith;
    // push, with an object for the page; the future completes once that page has left its
    // stack.
    std::function<SharedFuture<void>(const QString& location, std::any extra)> pushWith;
};

// The location of the page on top; empty when the navigation cannot tell.
QString currentLocation(const Navigation& navigation);

// Closes the top page when one can close, else shows fallback's page.
void goBack(const Navigation& navigation, const QString& fallback);

// The root of the tab a location is in: "/home/me" for a location whose text begins so,
// else "/home/feed" likewise, else "/home/chats". A plain text prefix test, so that a
// post or profile opens in the tab the user is in.
QString tabRootOf(const QString& location);
// The post page of postId inside the tab of location.
QString postLocation(const QString& location, qint64 postId);
// The profile page of userId inside the tab of location.
QString userLocation(const QString& location, qint64 userId);

inline const Provider<Navigation> navigationProvider = Provider<Navigation>::mustBeOverridden("navigationProvider");

} // namespace ravolin
