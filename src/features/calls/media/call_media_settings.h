#pragma once

#include <QString>
#include <QStringList>

namespace ravolin {

// Where call audio and video come from and go to, as GStreamer pipeline descriptions.
// Settings rather than code, so that tests and machines without a microphone or a
// camera run the same call pipelines from test sources.
struct CallMediaSettings {
    // The microphone.
    QString audioSource = QStringLiteral("autoaudiosrc");
    // The loudspeaker.
    QString audioSink = QStringLiteral("autoaudiosink");
    // The cameras, each a source description, in the order switching goes through
    // them; empty: the cameras GStreamer's device monitor finds.
    QStringList videoSources;
    // The only local addresses ICE gathers on; empty: every address of the machine.
    QStringList localAddresses;

    // The run-time settings RAVOLIN_CALL_AUDIO_SOURCE, RAVOLIN_CALL_AUDIO_SINK,
    // RAVOLIN_CALL_VIDEO_SOURCE (one camera) and RAVOLIN_CALL_LOCAL_ADDRESSES
    // (comma-separated), else the defaults above.
    static CallMediaSettings fromBuildSettings();
};

} // namespace ravolin
