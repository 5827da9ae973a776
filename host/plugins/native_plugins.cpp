#include "plugins/native_plugins.h"

#include "platform/plugin_registry.h"
#include "plugins/dbus_system_notifications.h"
#include "plugins/keychain_secure_store.h"

namespace ravolin {

void registerNativePlugins(PluginRegistry& registry, std::function<void()> raiseWindow) {
    registry.add<SecureStore>(std::make_shared<KeychainSecureStore>());
    registry.add<SystemNotifications>(std::make_shared<DbusSystemNotifications>(std::move(raiseWindow)));
}

} // namespace ravolin
