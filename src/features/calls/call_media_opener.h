#pragma once

#include "core/async/timer_factory.h"
#include "core/state/provider.h"
#include "core/util/error.h"
#include "features/calls/call_media_session.h"
#include "features/calls/media/call_media_library.h"
#include "platform/webrtc.h"

#include <chrono>
#include <memory>

namespace ravolin {

// The platform refused the camera or the microphone.
class MediaPermissionDenied : public Error {
public:
    MediaPermissionDenied() : Error(QStringLiteral("media permission denied")) {}
    QString typeName() const override { return QStringLiteral("MediaPermissionDenied"); }
};

// Opens the camera and microphone of a call, within a time limit.
class CallMediaOpener {
public:
    // How long opening the devices may take.
    static constexpr std::chrono::milliseconds kOpenLimit{30'000};

    CallMediaOpener(std::shared_ptr<WebRtcStack> stack, std::shared_ptr<TimerFactory> timers)
        : m_stack(std::move(stack)), m_timers(std::move(timers)) {}
    virtual ~CallMediaOpener() = default;

    // A session with initialised renderers. Fails with MediaPermissionDenied, TimedOut
    // after the limit (a stream that comes later is released at once), or the
    // platform's error.
    virtual QCoro::Task<std::shared_ptr<CallMediaSession>> open(bool video);

    const std::shared_ptr<WebRtcStack>& stack() const { return m_stack; }

private:
    std::shared_ptr<WebRtcStack> m_stack;
    std::shared_ptr<TimerFactory> m_timers;
};

// Asks stack for the user's media within CallMediaOpener::kOpenLimit. Fails with
// MediaPermissionDenied when the platform refuses (its error names "NotAllowedError" in
// any case), TimedOut after the limit (a stream that comes later is stopped and disposed,
// failures logged under area, "call: "), or the platform's error.
QCoro::Task<std::shared_ptr<RtcMediaStream>> openUserMedia(std::shared_ptr<WebRtcStack> stack, RtcMediaConstraints constraints,
                                                           std::shared_ptr<TimerFactory> timers, QString area);

inline const Provider<std::shared_ptr<WebRtcStack>> webRtcStackProvider{
    [](Ref&) { return createDesktopWebRtcStack(); }, "webRtcStackProvider"};

std::shared_ptr<CallMediaOpener> createCallMediaOpener(Ref& ref);

inline const Provider<std::shared_ptr<CallMediaOpener>> callMediaOpenerProvider{createCallMediaOpener,
                                                                                "callMediaOpenerProvider"};

} // namespace ravolin
