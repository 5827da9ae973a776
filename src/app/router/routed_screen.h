#pragma once

#include "app/router/route.h"

namespace ravolin {

// A screen that follows its route state. A navigation that keeps a page (same route,
// same key) may still change the location it stands for, say another query parameter
// outside the key; a screen that shows such parameters implements this to hear of it.
class RoutedScreen {
public:
    virtual ~RoutedScreen() = default;
    virtual void routeStateChanged(const RouteState& state) = 0;
};

} // namespace ravolin
