#pragma once

#include "core/util/export.h"
#include "platform/webrtc.h"

#include <QCoroTask>
#include <memory>

namespace ravolin {

// The WebRTC stack of calls, loaded on first use: libRavolinCallMedia.so (GStreamer,
// webrtcbin, libnice) is opened from beside the app library when a call first needs
// media, so that start-up maps none of it. Where the call media is linked into the
// program itself (the tests), that is used instead. A library that cannot be opened
// fails the call with RtcError, "NotSupportedError: ...".
class LazyWebRtcStack final : public WebRtcStack {
public:
    QCoro::Task<std::shared_ptr<RtcMediaStream>> getUserMedia(RtcMediaConstraints constraints) override;
    QCoro::Task<std::shared_ptr<RtcPeerConnection>> createPeerConnection(RtcConfiguration configuration) override;
    std::unique_ptr<RtcVideoRenderer> createRenderer() override;
    QCoro::Task<> setSpeakerphone(bool enable) override;

    // Whether the stack behind has been made.
    bool isLoaded() const { return m_stack != nullptr; }

private:
    // The stack behind, the library opened on the worker pool the first time.
    QCoro::Task<std::shared_ptr<WebRtcStack>> stack();

    std::shared_ptr<WebRtcStack> m_stack;
};

// The WebRTC stack of calls: GStreamer's, with the run-time media settings, loaded on
// first use.
RAVOLIN_EXPORT std::shared_ptr<WebRtcStack> createDesktopWebRtcStack();

} // namespace ravolin
