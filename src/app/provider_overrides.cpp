#include "app/provider_overrides.h"

#include "core/settings/settings_providers.h"
#include "core/util/standard_folders.h"
#include "features/chat/ui/device_capabilities.h"

namespace ravolin {

std::vector<Override> startupOverrides(std::shared_ptr<KeyValueStore> store) {
    std::vector<Override> overrides{
        sharedPreferencesProvider.overrideWithValue(store),
    };
    for (Override& entry : desktopOverrides()) {
        overrides.push_back(std::move(entry));
    }
    return overrides;
}

std::vector<Override> desktopOverrides() {
    return {
        deviceCapabilitiesProvider.overrideWithValue(DeviceCapabilities{false, false, false, false}),
        chatFilesDirectoryProvider.overrideWith(
            [](Ref&) { return creatingFolderGetter(cacheFolder, QStringLiteral("chat_files")); }),
    };
}

} // namespace ravolin
