#pragma once

#include "app/router/app_router.h"
#include "app/router/route.h"
#include "core/state/provider.h"

#include <QString>
#include <memory>

namespace ravolin {

// Every page of the app: the pages of the sign-in flow, the home shell with its branches
// chats, feed, calls and me, and the search and notifications pages over the home.
RouteTable appRouteTable();

// The root of the tab a location is in: "/home/me" for a location whose text begins so,
// else "/home/feed" likewise, else "/home/chats". A plain text prefix test, so that a
// post or profile opens in the tab the user is in.
QString tabRootOf(const QString& location);
// The post page of postId inside the tab of location.
QString postLocation(const QString& location, qint64 postId);
// The profile page of userId inside the tab of location.
QString userLocation(const QString& location, qint64 userId);

// The app's one router, made when the app view first reads it; it follows the session
// through routerRefreshProvider.
inline const Provider<std::shared_ptr<AppRouter>> routerProvider{
    [](Ref& ref) { return std::make_shared<AppRouter>(appRouteTable(), ref.read(routerRefreshProvider)); },
    "routerProvider"};

} // namespace ravolin
