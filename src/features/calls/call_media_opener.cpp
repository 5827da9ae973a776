/*
 * Opens a call's devices and hands out a session that is ready for use. open() asks the stack for
 * a stream within the time limit, builds a CallMediaSession from that stream and two new
 * renderers, and initialises those renderers; if that fails, the session is closed before the
 * error goes on. The media request is shared, so that after a timeout a second listener can still
 * pick up a late stream.
 */
#include "features/calls/call_media_opener.h"

#include "core/async/cancelled.h"
#include "core/async/completer.h"
#include "core/async/time_providers.h"
#include "core/async/until.h"
#include "core/util/log.h"
#include "features/calls/rtc_forms.h"

namespace ravolin {

namespace {

RtcMediaConstraints constraintsOf(bool video) {
    RtcMediaConstraints constraints;
    constraints.audio = RtcAudioConstraints{true, true, true};
    if (video) {
        constraints.video = RtcVideoConstraints{QStringLiteral("user"), 1280, 720, 24};
    }
    return constraints;
}

// Stops and disposes a stream that nobody waits for any more.
void releaseLateStream(const SharedFuture<std::shared_ptr<RtcMediaStream>>& request, const QString& area) {
    // The callback keeps its own copy of the request, since the coroutine that waited for it may
    // have ended by then; a failed request left no stream to release.
    request.onComplete([request, area] {
        if (request.hasError()) {
            return;
        }
        releaseStream(request.result(), area);
    });
}

} // namespace

QCoro::Task<std::shared_ptr<RtcMediaStream>> openUserMedia(std::shared_ptr<WebRtcStack> stack, RtcMediaConstraints constraints,
                                                           std::shared_ptr<TimerFactory> timers, QString area) {
    const SharedFuture<std::shared_ptr<RtcMediaStream>> request = share(stack->getUserMedia(std::move(constraints)));
    try {
        co_return co_await withTimeout(request, CallMediaOpener::kOpenLimit, *timers);
    } catch (const TimedOut&) {
        releaseLateStream(request, area);
        throw;
    } catch (const std::exception& error) {
        // Only the error's text tells a refusal apart from the platform's other failures.
        if (QString::fromUtf8(error.what()).toLower().contains(QLatin1StringView("notallowederror"))) {
            throw MediaPermissionDenied();
        }
        throw;
    }
}

QCoro::Task<std::shared_ptr<CallMediaSession>> CallMediaOpener::open(bool video) {
    const std::shared_ptr<RtcMediaStream> stream =
        co_await openUserMedia(m_stack, constraintsOf(video), m_timers, QStringLiteral("call: "));
    auto session = std::make_shared<CallMediaSession>(m_stack, stream, video, m_stack->createRenderer(),
                                                      m_stack->createRenderer());
    std::exception_ptr failure;
    try {
        co_await session->initRenderers();
    } catch (...) {
        // A coroutine cannot co_await inside a catch handler, so the error is kept and the session
        // closed after the block.
        failure = std::current_exception();
    }
    if (failure) {
        co_await session->close();
        std::rethrow_exception(failure);
    }
    co_return session;
}

std::shared_ptr<CallMediaOpener> createCallMediaOpener(Ref& ref) {
    return std::make_shared<CallMediaOpener>(ref.watch(webRtcStackProvider), ref.watch(timerFactoryProvider));
}

} // namespace ravolin
