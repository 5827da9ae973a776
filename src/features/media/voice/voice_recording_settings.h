#pragma once

#include <QString>

namespace ravolin {

// Where voice messages are recorded from, as a GStreamer source description. A setting
// rather than code, so that tests and machines without a microphone record from a test
// source through the same pipeline.
struct VoiceRecordingSettings {
    // The default capture device.
    QString source = QStringLiteral("autoaudiosrc");

    // The run-time setting RAVOLIN_VOICE_SOURCE, else the default above.
    static VoiceRecordingSettings fromBuildSettings();
};

} // namespace ravolin
