#pragma once

#include "core/state/override.h"

#include <memory>
#include <vector>

namespace ravolin {

class KeyValueStore;

// The whole override list of the desktop start, in order: first the entries that
// need the opened key-value store, then desktopOverrides(). Every replaceable service
// gets its desktop variant here and nowhere else.
std::vector<Override> startupOverrides(std::shared_ptr<KeyValueStore> store);

// The desktop variants of the replaceable services.
std::vector<Override> desktopOverrides();

} // namespace ravolin
