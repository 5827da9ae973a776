#include "plugins/native_plugins.h"

#include "platform/plugin_registry.h"
#include "plugins/keychain_secure_store.h"

namespace ravolin {

void registerNativePlugins(PluginRegistry& registry) {
    registry.add<SecureStore>(std::make_shared<KeychainSecureStore>());
}

} // namespace ravolin
