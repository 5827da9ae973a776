#pragma once

#include "core/async/timer_factory.h"
#include "core/util/export.h"
#include "features/media/voice/audio_playback_handle.h"
#include "features/media/voice/audio_recorder.h"
#include "features/media/voice/voice_recording_settings.h"

#include <functional>
#include <memory>

namespace ravolin {

// What the media library makes for voice messages: the recorder on a GStreamer pipeline,
// and the player on Qt's media player of a file the app has fetched.
struct VoiceMediaFactories {
    std::function<std::shared_ptr<AudioRecorder>(VoiceRecordingSettings settings, std::shared_ptr<TimerFactory> timers)>
        recorder;
    std::function<std::shared_ptr<AudioPlaybackHandle>(QString file, std::shared_ptr<TimerFactory> timers)> filePlayer;
};

} // namespace ravolin

// The entry of the media library for voice messages, looked up by name when the library
// is opened: fills in the factories.
extern "C" RAVOLIN_EXPORT void ravolin_voice_media_factories(ravolin::VoiceMediaFactories* factories);
