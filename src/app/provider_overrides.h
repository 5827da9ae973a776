#pragma once

#include "core/state/override.h"

#include <memory>
#include <vector>

namespace ravolin {

class KeyValueStore;
class PluginRegistry;

// The whole override list of the desktop start, in order: first the entries that
// need the opened key-value store, then desktopOverrides(). Every replaceable service
// gets its desktop variant here and nowhere else.
std::vector<Override> startupOverrides(std::shared_ptr<KeyValueStore> store, const PluginRegistry& plugins);

// The desktop variants of the replaceable services; platform services come from the
// host's plug-ins.
std::vector<Override> desktopOverrides(const PluginRegistry& plugins);

} // namespace ravolin
