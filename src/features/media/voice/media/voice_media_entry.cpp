/*
 * Hands out the voice recorder and the file player as two factories, which make nothing until they
 * are called.
 */
#include "features/media/voice/media/voice_media_entry.h"

#include "features/media/voice/media/gst_audio_recorder.h"
#include "features/media/voice/media/media_player_playback_handle.h"

// C linkage keeps the name unmangled, so a lookup by name finds it.
extern "C" void ravolin_voice_media_factories(ravolin::VoiceMediaFactories* factories) {
    using namespace ravolin;
    factories->recorder = createGstAudioRecorder;
    factories->filePlayer = [](QString file, std::shared_ptr<TimerFactory> timers) -> std::shared_ptr<AudioPlaybackHandle> {
        return std::make_shared<MediaPlayerPlaybackHandle>(std::move(file), std::move(timers));
    };
}
