/*
 * Carries one call's media from the local stream to the peer connection and shuts it all down
 * again. connect() makes the connection, hooks up its signals and adds the local tracks;
 * createOffer(), acceptOffer() and applyAnswer() then exchange descriptions as JSON, and
 * candidates travel through localCandidate() and addRemoteCandidate(). Since close() can run while
 * another coroutine is waiting, the negotiation steps fetch the connection anew through
 * connected(), which throws once close() has taken it away.
 */
#include "features/calls/call_media_session.h"

#include "core/util/error.h"
#include "core/util/log.h"
#include "features/calls/rtc_forms.h"

namespace ravolin {

using namespace Qt::StringLiterals;


RtcConfiguration rtcConfigurationOf(const IceConfig& config) {
    RtcConfiguration configuration;
    configuration.iceServers = {RtcIceServer{config.urls, config.username, config.credential}};
    // With relay, ICE uses only candidates from relay servers, so no direct path between the peers
    // is tried.
    configuration.iceTransportPolicy = config.relayOnly ? RtcIceTransportPolicy::relay : RtcIceTransportPolicy::all;
    configuration.sdpSemantics = u"unified-plan"_s;
    configuration.bundlePolicy = RtcBundlePolicy::maxBundle;
    return configuration;
}

CallMediaSession::CallMediaSession(std::shared_ptr<WebRtcStack> stack, std::shared_ptr<RtcMediaStream> localStream,
                                   bool video, std::unique_ptr<RtcVideoRenderer> localRenderer,
                                   std::unique_ptr<RtcVideoRenderer> remoteRenderer)
    : m_stack(std::move(stack)),
      m_localStream(std::move(localStream)),
      m_video(video),
      m_localRenderer(std::move(localRenderer)),
      m_remoteRenderer(std::move(remoteRenderer)) {}

CallMediaSession::~CallMediaSession() = default;

QCoro::Task<> CallMediaSession::initRenderers() {
    co_await m_lifetime.guard(m_localRenderer->initialize());
    co_await m_lifetime.guard(m_remoteRenderer->initialize());
    // Set only once both renderers are initialised, because close() clears their sources only
    // under this flag.
    m_renderersReady = true;
    if (m_video) {
        m_localRenderer->setSource(m_localStream);
    }
}

QCoro::Task<> CallMediaSession::connect(IceConfig config) {
    std::shared_ptr<RtcPeerConnection> created =
        co_await m_lifetime.guard(m_stack->createPeerConnection(rtcConfigurationOf(config)));
    // A close() that ran during the wait found no connection to shut down, so the new one is
    // closed and disposed here. Each step has its own try, so that a failed close does not keep
    // dispose() from running.
    if (m_closed) {
        try {
            co_await created->close();
        } catch (...) {
            logFailure(u"call: late peer connection not closed"_s, std::current_exception());
        }
        try {
            co_await created->dispose();
        } catch (...) {
            logFailure(u"call: late peer connection not disposed"_s, std::current_exception());
        }
        throw StateError(u"closed"_s);
    }
    m_peerConnection = std::move(created);
    // Listening starts before the tracks are added, so that early candidates and state changes are
    // not missed.
    watch(*m_peerConnection);
    const auto audioTracks = m_localStream->audioTracks();
    const auto videoTracks = m_localStream->videoTracks();
    for (const auto& track : audioTracks + videoTracks) {
        co_await m_lifetime.guard(connected().addTrack(track, m_localStream));
    }
}

void CallMediaSession::watch(RtcPeerConnection& connection) {
    QObject::connect(&connection, &RtcPeerConnection::iceCandidate, this, [this](const RtcIceCandidate& candidate) {
        // In WebRTC an empty candidate string only marks the end of gathering, so it is not sent
        // on.
        if (m_closed || candidate.candidate.isEmpty()) {
            return;
        }
        emit localCandidate(candidateMap(candidate));
    });
    QObject::connect(&connection, &RtcPeerConnection::track, this,
                     [this](const std::shared_ptr<RtcMediaTrack>&, const QList<std::shared_ptr<RtcMediaStream>>& streams) {
                         if (!streams.isEmpty()) {
                             m_remoteRenderer->setSource(streams.first());
                         }
                     });
    QObject::connect(&connection, &RtcPeerConnection::iceConnectionStateChanged, this, [this](RtcIceConnectionState state) {
        if (m_closed) {
            return;
        }
        if (const std::optional<CallLink> link = callLinkOf(state)) {
            emit linkChanged(*link);
        }
    });
}

RtcPeerConnection& CallMediaSession::connected() const {
    if (!m_peerConnection) {
        throw StateError(u"not connected"_s);
    }
    return *m_peerConnection;
}

QCoro::Task<QJsonObject> CallMediaSession::createOffer(bool iceRestart) {
    RtcPeerConnection& connection = connected();
    const RtcSessionDescription offer = co_await m_lifetime.guard(connection.createOffer(iceRestart));
    co_await m_lifetime.guard(connected().setLocalDescription(offer));
    co_return descriptionMap(offer);
}

QCoro::Task<QJsonObject> CallMediaSession::acceptOffer(QJsonObject offer) {
    // The order is fixed: an answer can be created only from the remote offer, and queued
    // candidates can be added only once that offer is set.
    co_await m_lifetime.guard(connected().setRemoteDescription(descriptionOf(offer)));
    co_await m_lifetime.guard(flushCandidates());
    const RtcSessionDescription answer = co_await m_lifetime.guard(connected().createAnswer());
    co_await m_lifetime.guard(connected().setLocalDescription(answer));
    co_return descriptionMap(answer);
}

QCoro::Task<> CallMediaSession::applyAnswer(QJsonObject answer) {
    co_await m_lifetime.guard(connected().setRemoteDescription(descriptionOf(answer)));
    co_await m_lifetime.guard(flushCandidates());
}

QCoro::Task<> CallMediaSession::addRemoteCandidate(QJsonObject candidate) {
    // A peer connection refuses candidates before it has a remote description, so early ones are
    // queued for flushCandidates().
    if (!m_remoteDescriptionSet) {
        m_pendingCandidates << candidateOf(candidate);
        co_return;
    }
    co_await m_lifetime.guard(connected().addIceCandidate(candidateOf(candidate)));
}

QCoro::Task<> CallMediaSession::flushCandidates() {
    // The flag goes up before the first wait, so a candidate arriving during the loop is added
    // directly instead of joining a queue that has already been taken. With three queued, pending
    // holds three and the member none, so a later flush adds none of them twice.
    m_remoteDescriptionSet = true;
    const QList<RtcIceCandidate> pending = std::exchange(m_pendingCandidates, {});
    for (const RtcIceCandidate& candidate : pending) {
        co_await m_lifetime.guard(connected().addIceCandidate(candidate));
    }
}

QCoro::Task<> CallMediaSession::setConfiguration(IceConfig config) {
    co_await m_lifetime.guard(connected().setConfiguration(rtcConfigurationOf(config)));
}

QCoro::Task<> CallMediaSession::setMuted(bool muted) {
    for (const auto& track : m_localStream->audioTracks()) {
        // Disabling keeps the track in the connection and sends silence, so no new negotiation is
        // needed.
        track->setEnabled(!muted);
    }
    co_return;
}

QCoro::Task<> CallMediaSession::setCameraEnabled(bool enabled) {
    for (const auto& track : m_localStream->videoTracks()) {
        track->setEnabled(enabled);
    }
    co_return;
}

QCoro::Task<> CallMediaSession::switchCamera() {
    if (!m_localStream->videoTracks().isEmpty()) {
        co_await m_lifetime.guard(m_localStream->switchCamera());
    }
}

QCoro::Task<> CallMediaSession::setSpeakerphone(bool enable) {
    co_await m_lifetime.guard(m_stack->setSpeakerphone(enable));
}

QCoro::Task<> CallMediaSession::close() {
    if (m_closed) {
        co_return;
    }
    // Set before the first wait, so a second close() returns at once, even while the first is
    // still running, and localCandidate and linkChanged are no longer emitted.
    m_closed = true;
    const auto stream = m_localStream;
    for (const auto& track : stream->audioTracks() + stream->videoTracks()) {
        co_await closeStep(u"call: track not closed"_s, [track] { return track->stop(); });
    }
    co_await closeStep(u"call: stream not closed"_s, [stream] { return stream->dispose(); });
    // Moving the connection out makes connected() throw from here on, while the local pointer
    // keeps it alive through both steps below.
    std::shared_ptr<RtcPeerConnection> connection(std::move(m_peerConnection));
    if (connection) {
        // Cut off first, so that events raised by closing cannot hand the remote renderer a new
        // source.
        QObject::disconnect(connection.get(), nullptr, this, nullptr);
        co_await closeStep(u"call: peer connection not closed"_s, [connection] { return connection->close(); });
        co_await closeStep(u"call: peer connection not closed"_s, [connection] { return connection->dispose(); });
    }
    // Clearing needs both renderers initialised; disposing of them below happens either way.
    if (m_renderersReady) {
        co_await clearRenderer(*m_localRenderer, u"call: "_s);
        co_await clearRenderer(*m_remoteRenderer, u"call: "_s);
    }
    co_await closeStep(u"call: renderer not closed"_s, [this] { return m_localRenderer->dispose(); });
    co_await closeStep(u"call: renderer not closed"_s, [this] { return m_remoteRenderer->dispose(); });
}

} // namespace ravolin
