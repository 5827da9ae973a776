#pragma once

#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "features/calls/media/call_media_settings.h"
#include "platform/webrtc.h"

#include <memory>

namespace ravolin {

class GstCallPipeline;

// The WebRTC stack on GStreamer: webrtcbin for the connections, the configured sources
// for the microphone and camera, Opus and VP8, all in one call pipeline that lives while
// a track or a connection of the stack does. GStreamer is loaded on first use.
class GstWebRtcStack final : public WebRtcStack {
public:
    explicit GstWebRtcStack(CallMediaSettings settings) : m_settings(std::move(settings)) {}

    QCoro::Task<std::shared_ptr<RtcMediaStream>> getUserMedia(RtcMediaConstraints constraints) override;
    QCoro::Task<std::shared_ptr<RtcPeerConnection>> createPeerConnection(RtcConfiguration configuration) override;
    std::unique_ptr<RtcVideoRenderer> createRenderer() override;
    // The desktop plays calls on the system's output; there is no earpiece to leave.
    QCoro::Task<> setSpeakerphone(bool) override { co_return; }

    const CallMediaSettings& settings() const { return m_settings; }
    // The pipeline of this stack's calls, made anew when none lives (off the UI thread:
    // see GstCallPipeline::open).
    QCoro::Task<std::shared_ptr<GstCallPipeline>> callPipeline();

private:
    CallMediaSettings m_settings;
    std::weak_ptr<GstCallPipeline> m_pipeline;
    // The pipeline being made, awaited by every call that asks meanwhile; let go once
    // made, so that the pipeline goes with its last user.
    SharedFuture<std::shared_ptr<GstCallPipeline>> m_opening;
    Lifetime m_lifetime;
};

} // namespace ravolin
