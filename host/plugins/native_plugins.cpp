#include "plugins/native_plugins.h"

#include "platform/plugin_registry.h"

namespace ravolin {

void registerNativePlugins(PluginRegistry& registry) {
    Q_UNUSED(registry);
}

} // namespace ravolin
