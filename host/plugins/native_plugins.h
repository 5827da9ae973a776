#pragma once

#include <functional>

namespace ravolin {

class PluginRegistry;

// Registers every desktop implementation of the app's platform interfaces. raiseWindow
// brings the app's window to the front when the user clicks one of its notifications.
void registerNativePlugins(PluginRegistry& registry, std::function<void()> raiseWindow = {});

} // namespace ravolin
