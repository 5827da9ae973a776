#include "features/calls/call_media_opener.h"

#include "core/async/cancelled.h"
#include "core/async/completer.h"
#include "core/async/time_providers.h"
#include "core/async/until.h"
#include "core/util/log.h"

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
void releaseLateStream(const SharedFuture<std::shared_ptr<RtcMediaStream>>& request) {
    request.onComplete([request] {
        if (request.hasError()) {
            return;
        }
        const std::shared_ptr<RtcMediaStream> stream = request.result();
        [](std::shared_ptr<RtcMediaStream> late) -> QCoro::Task<> {
            for (const auto& track : late->audioTracks() + late->videoTracks()) {
                try {
                    co_await track->stop();
                } catch (...) {
                    logFailure(QStringLiteral("call: track not closed"), std::current_exception());
                }
            }
            try {
                co_await late->dispose();
            } catch (...) {
                logFailure(QStringLiteral("call: stream not closed"), std::current_exception());
            }
        }(stream);
    });
}

} // namespace

QCoro::Task<std::shared_ptr<CallMediaSession>> CallMediaOpener::open(bool video) {
    const SharedFuture<std::shared_ptr<RtcMediaStream>> request = share(m_stack->getUserMedia(constraintsOf(video)));
    std::shared_ptr<RtcMediaStream> stream;
    try {
        stream = co_await withTimeout(request, kOpenLimit, *m_timers);
    } catch (const TimedOut&) {
        releaseLateStream(request);
        throw;
    } catch (const std::exception& error) {
        if (QString::fromUtf8(error.what()).toLower().contains(QLatin1StringView("notallowederror"))) {
            throw MediaPermissionDenied();
        }
        throw;
    }
    auto session = std::make_shared<CallMediaSession>(m_stack, stream, video, m_stack->createRenderer(),
                                                      m_stack->createRenderer());
    std::exception_ptr failure;
    try {
        co_await session->initRenderers();
    } catch (...) {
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
