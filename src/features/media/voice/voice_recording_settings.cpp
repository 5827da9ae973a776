/*
 * Reads the recording source from RAVOLIN_VOICE_SOURCE through buildSetting, passing autoaudiosrc
 * as the default.
 */
#include "features/media/voice/voice_recording_settings.h"

#include "core/util/build_setting.h"

namespace ravolin {

VoiceRecordingSettings VoiceRecordingSettings::fromBuildSettings() {
    VoiceRecordingSettings settings;
    settings.source = buildSetting("RAVOLIN_VOICE_SOURCE", "autoaudiosrc");
    return settings;
}

} // namespace ravolin
