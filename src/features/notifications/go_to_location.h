#pragma once

#include "core/state/provider.h"
#include "core/ui/navigation.h"

#include <QString>
#include <functional>

namespace ravolin {

// Goes to a route location, in place of the pages shown: where a push tap or a click on
// a desktop notification leads.
inline const Provider<std::function<void(const QString& location)>> goToLocationProvider{
    [](Ref& ref) { return ref.read(navigationProvider).go; }, "goToLocationProvider"};

} // namespace ravolin
