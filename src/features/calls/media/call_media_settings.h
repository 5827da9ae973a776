#pragma once

#include <QString>
#include <QStringList>

namespace ravolin {

// Where call audio and video come from and go to, as GStreamer pipeline descriptions.
// Settings rather than code, so that tests and machines without a microphone run the
// same call pipelines from test sources.
struct CallMediaSettings {
    // The microphone.
    QString audioSource = QStringLiteral("autoaudiosrc");
    // The loudspeaker.
    QString audioSink = QStringLiteral("autoaudiosink");
    // The camera; empty: there is none, and a video call cannot open its media.
    QString videoSource;
    // Where remote video goes; a renderer shows what it gets.
    QString videoSink = QStringLiteral("fakesink sync=false");
    // The only local addresses ICE gathers on; empty: every address of the machine.
    QStringList localAddresses;

    // The run-time settings RAVOLIN_CALL_AUDIO_SOURCE, RAVOLIN_CALL_AUDIO_SINK,
    // RAVOLIN_CALL_VIDEO_SOURCE and RAVOLIN_CALL_LOCAL_ADDRESSES (comma-separated),
    // else the defaults above.
    static CallMediaSettings fromBuildSettings();
};

} // namespace ravolin
