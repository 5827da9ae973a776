#pragma once

#include <gst/gst.h>

#include <optional>

namespace ravolin {

// Why a track's device did not open.
enum class DeviceRefusal {
    // The user may not open it: the platform refused, or the device file's permissions did.
    notAllowed,
    // Busy, gone or broken.
    notReadable,
};

// Brings bin to READY, which opens its devices, and answers why that failed; none when
// it opened. A failed bin is left in NULL. Blocks while the device opens: call it on the
// worker pool.
std::optional<DeviceRefusal> openDevices(GstElement* bin);

} // namespace ravolin
