/*
 * Reads the call media settings by name, each with a fallback.
 */
#include "features/calls/media/call_media_settings.h"

#include "core/util/build_setting.h"

namespace ravolin {

CallMediaSettings CallMediaSettings::fromBuildSettings() {
    CallMediaSettings settings;
    settings.audioSource = buildSetting("RAVOLIN_CALL_AUDIO_SOURCE", "autoaudiosrc");
    settings.audioSink = buildSetting("RAVOLIN_CALL_AUDIO_SINK", "autoaudiosink");
    const QString camera = buildSetting("RAVOLIN_CALL_VIDEO_SOURCE", "").trimmed();
    // A blank setting must leave the list empty, since one blank entry would count as a camera.
    if (!camera.isEmpty()) {
        settings.videoSources = {camera};
    }
    // Empty parts are skipped: "a,,b" gives two addresses.
    settings.localAddresses =
        buildSetting("RAVOLIN_CALL_LOCAL_ADDRESSES", "").split(u',', Qt::SkipEmptyParts);
    return settings;
}

} // namespace ravolin
