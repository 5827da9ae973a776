#pragma once

#include "app/router/app_router.h"
#include "app/router/route.h"
#include "core/state/provider.h"
#include "core/ui/navigation.h"

#include <QString>
#include <memory>

namespace ravolin {

// Every page of the app: the pages of the sign-in flow, the home shell with its branches
// chats, feed, calls and me, and the search and notifications pages over the home.
RouteTable appRouteTable();

// The app's one router, made when the app view first reads it; it follows the session
// through routerRefreshProvider.
inline const Provider<std::shared_ptr<AppRouter>> routerProvider{
    [](Ref& ref) { return std::make_shared<AppRouter>(appRouteTable(), ref.read(routerRefreshProvider)); },
    "routerProvider"};

} // namespace ravolin
