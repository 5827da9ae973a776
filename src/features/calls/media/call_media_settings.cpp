#include "features/calls/media/call_media_settings.h"

#include "core/util/build_setting.h"

namespace ravolin {

CallMediaSettings CallMediaSettings::fromBuildSettings() {
    CallMediaSettings settings;
    settings.audioSource = buildSetting("RAVOLIN_CALL_AUDIO_SOURCE", "autoaudiosrc");
    settings.audioSink = buildSetting("RAVOLIN_CALL_AUDIO_SINK", "autoaudiosink");
    settings.videoSource = buildSetting("RAVOLIN_CALL_VIDEO_SOURCE", "");
    settings.localAddresses =
        buildSetting("RAVOLIN_CALL_LOCAL_ADDRESSES", "").split(u',', Qt::SkipEmptyParts);
    return settings;
}

} // namespace ravolin
