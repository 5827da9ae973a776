#pragma once

#include "core/async/timer_factory.h"
#include "features/media/voice/audio_recorder.h"
#include "features/media/voice/voice_recording_settings.h"

#include <memory>

namespace ravolin {

// The recorder on a GStreamer pipeline of our own: the capture source of settings,
// AAC-LC at 32 kbit/s, 16 kHz mono, in MP4, with a level meter for the amplitudes.
// GStreamer is loaded at the first use, not before.
std::shared_ptr<AudioRecorder> createGstAudioRecorder(VoiceRecordingSettings settings, std::shared_ptr<TimerFactory> timers);

} // namespace ravolin
