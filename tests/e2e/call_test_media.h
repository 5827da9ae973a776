#pragma once

#include "features/calls/media/gst_web_rtc_stack.h"

#include <memory>

namespace ravolin::test {

// Call media that needs no devices: a tone of its own for a microphone, a camera of one
// colour (a videotestsrc pattern), loopback ICE.
inline std::shared_ptr<WebRtcStack> callTestMedia(int toneHz, const QString& colour) {
    CallMediaSettings settings;
    settings.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=%1").arg(toneHz);
    settings.audioSink = QStringLiteral("fakesink sync=false async=false");
    settings.videoSources = {QStringLiteral("videotestsrc is-live=true pattern=") + colour};
    settings.localAddresses = {QStringLiteral("127.0.0.1")};
    return std::make_shared<GstWebRtcStack>(settings);
}

} // namespace ravolin::test
