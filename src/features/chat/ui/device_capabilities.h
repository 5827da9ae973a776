#pragma once

#include "core/state/provider.h"

namespace ravolin {

// What the device can do beyond a plain desktop; the chat, feed and people screens
// offer an action only when its capability is there.
struct DeviceCapabilities {
    bool cameraPhoto = true;
    bool contactsMatching = true;
    bool videoCapture = true;
    bool systemCallUi = true;

    bool operator==(const DeviceCapabilities&) const = default;
};

inline const Provider<DeviceCapabilities> deviceCapabilitiesProvider{[](Ref&) { return DeviceCapabilities{}; },
                                                                     "deviceCapabilitiesProvider"};

} // namespace ravolin
