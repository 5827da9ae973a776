#pragma once

namespace ravolin {

class PluginRegistry;

// Registers every desktop implementation of the app's platform interfaces.
void registerNativePlugins(PluginRegistry& registry);

} // namespace ravolin
