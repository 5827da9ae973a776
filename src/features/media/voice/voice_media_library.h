#pragma once

#include "core/async/timer_factory.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider.h"
#include "features/media/voice/audio_playback_handle.h"
#include "features/media/voice/audio_recorder.h"
#include "features/media/voice/voice_recording_settings.h"

#include <QUrl>
#include <memory>

namespace ravolin {

class MediaHttpClient;

// The recorder of the media library. The library is opened (on the worker pool) by the
// first step asked of the recorder, not before; when it cannot be, that step fails.
std::shared_ptr<AudioRecorder> createLazyAudioRecorder(VoiceRecordingSettings settings, std::shared_ptr<TimerFactory> timers);

// The player of one voice message. Its file is fetched by the media HTTP client into the
// app's own temporary folder (no redirects, a size cap, time-outs) and played from there
// by the media library's player, which never reaches the network itself; the library is
// opened when the first voice message loads. The file is deleted when the handle is
// disposed or goes.
std::shared_ptr<AudioPlaybackHandle> createFetchedPlaybackHandle(QUrl link, std::shared_ptr<MediaHttpClient> http,
                                                                 FolderGetter temporaryFolder,
                                                                 std::shared_ptr<TimerFactory> timers);

// By default the fetched player above, with the media HTTP client and the private
// temporary folder.
AudioPlaybackHandleFactory defaultAudioPlaybackHandleFactory(Ref& ref);

inline const Provider<AudioPlaybackHandleFactory> audioPlaybackHandleProvider{defaultAudioPlaybackHandleFactory,
                                                                              "audioPlaybackHandleProvider"};

} // namespace ravolin
