/*
 * Captures the user's microphone and camera once and feeds them to one WebRTC connection per link
 * of a group call. GroupLocalMedia owns the streams and the preview, and keeps raw pointers to its
 * open GroupPeerMedia objects; each of those holds the local media by shared pointer and takes
 * itself off the list. Camera changes run from setCamera or setHeld through sendVideo to
 * putVideoTrack on each listed link. A link is opened, then negotiated by makeOffer and
 * applyAnswer or by answer, and remote candidates wait until that has set the remote description.
 * Most steps suspend, so state is set before a wait or checked again after it.
 */
#include "features/calls/group_media.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/call_media_session.h"
#include "features/calls/rtc_forms.h"

#include <algorithm>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The most frames a second a group call's video sender sends.
constexpr double kMaxFramerate = 15;

// Width and height are only ideals, so a camera that lacks 640x360 can still be opened, while the
// frame rate is also capped at 15.
RtcVideoConstraints cameraConstraints(bool front) {
    RtcVideoConstraints video;
    video.facingMode = front ? u"user"_s : u"environment"_s;
    video.idealWidth = GroupLocalMedia::kWidth;
    video.idealHeight = GroupLocalMedia::kHeight;
    video.idealFrameRate = GroupLocalMedia::kFrameRate;
    video.maxFrameRate = GroupLocalMedia::kFrameRate;
    return video;
}

// Takes a JSON number or a text that parses as one: 0.25 and "0.25" both give 0.25, while "abc",
// null or a missing value gives none.
std::optional<double> numberOf(const QJsonValue& value) {
    if (value.isDouble()) {
        return value.toDouble();
    }
    bool read = false;
    const double number = value.toString().toDouble(&read);
    return value.isString() && read ? std::optional<double>(number) : std::nullopt;
}

// Either key is enough, so a report that carries only one of them still counts.
bool isAudioReport(const QJsonObject& report) {
    return report.value("kind"_L1).toString() == "audio"_L1 || report.value("mediaType"_L1).toString() == "audio"_L1;
}

// Where the log lines of group call media come from.
const QString kArea = QStringLiteral("group call: ");

} // namespace

std::optional<double> audioLevelOf(const QList<QJsonObject>& reports, bool remote) {
    std::optional<double> loudest;
    for (const QJsonObject& report : reports) {
        const QString type = report.value("type"_L1).toString();
        // toBool() gives false for a missing "remoteSource", which would pass for my own track;
        // the isBool() check keeps such a report out.
        const bool track = type == "track"_L1 && report.value("remoteSource"_L1).toBool() == remote &&
                           report.value("remoteSource"_L1).isBool();
        const bool qualifies = remote ? type == "inbound-rtp"_L1 || track : type == "media-source"_L1 || track;
        if (!qualifies || !isAudioReport(report)) {
            continue;
        }
        if (const std::optional<double> level = numberOf(report.value("audioLevel"_L1))) {
            // Clamping comes before the comparison: levels of 0.3 and 1.4 give 1.0. A lone level
            // of -0.2 gives 0.0, which differs from none, the result when no level was readable.
            loudest = std::max(loudest.value_or(0.0), std::clamp(*level, 0.0, 1.0));
        }
    }
    return loudest;
}

QCoro::Task<std::shared_ptr<RtcMediaStream>> LocalMediaOpener::open(RtcMediaConstraints constraints) {
    return openUserMedia(m_stack, std::move(constraints), m_timers, kArea);
}

std::shared_ptr<LocalMediaOpener> createLocalMediaOpener(Ref& ref) {
    return std::make_shared<LocalMediaOpener>(ref.watch(webRtcStackProvider), ref.watch(timerFactoryProvider));
}

// Local media.

GroupLocalMedia::GroupLocalMedia(std::shared_ptr<LocalMediaOpener> opener, std::shared_ptr<RtcMediaStream> stream, bool video,
                                 std::unique_ptr<RtcVideoRenderer> renderer)
    : m_opener(std::move(opener)), m_stream(std::move(stream)), m_video(video), m_renderer(std::move(renderer)) {}

GroupLocalMedia::~GroupLocalMedia() = default;

QCoro::Task<std::shared_ptr<GroupLocalMedia>> GroupLocalMedia::open(std::shared_ptr<LocalMediaOpener> opener, bool video) {
    RtcMediaConstraints constraints;
    if (video) {
        // The front camera matches the initial m_frontCamera, which switchCamera flips from here
        // on.
        constraints.video = cameraConstraints(true);
    }
    const std::shared_ptr<RtcMediaStream> stream = co_await opener->open(constraints);
    std::shared_ptr<GroupLocalMedia> media(
        new GroupLocalMedia(opener, stream, video, opener->stack()->createRenderer()));
    // A catch block cannot contain co_await, so the exception is kept and the cleanup runs after
    // the block. close() then releases the stream and disposes of the renderer, and
    // m_rendererReady tells it whether there is a preview to clear.
    std::exception_ptr failure;
    try {
        co_await media->m_renderer->initialize();
        media->m_rendererReady = true;
        if (video) {
            media->m_renderer->setSource(stream);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await media->close();
        std::rethrow_exception(failure);
    }
    co_return media;
}

// Disabling keeps the tracks on their senders, so muting and unmuting need no negotiation.
void GroupLocalMedia::applyMuted(bool muted) {
    for (const auto& track : m_stream->audioTracks()) {
        track->setEnabled(!muted);
    }
}

QCoro::Task<> GroupLocalMedia::setMuted(bool muted) {
    // While held the microphone must stay silent, so the choice is not applied or stored here; the
    // caller passes it to setHeld on release.
    if (!m_held) {
        applyMuted(muted);
    }
    co_return;
}

// A separately opened camera wins over the one in m_stream. The stream's own camera counts only
// until a hold releases it, because its stopped track stays listed in m_stream.
std::shared_ptr<RtcMediaTrack> GroupLocalMedia::currentVideoTrack() const {
    if (m_cameraStream && !m_cameraStream->videoTracks().isEmpty()) {
        return m_cameraStream->videoTracks().first();
    }
    if (m_video && !m_streamCameraReleased && !m_stream->videoTracks().isEmpty()) {
        return m_stream->videoTracks().first();
    }
    return nullptr;
}

QCoro::Task<> GroupLocalMedia::setCamera(bool on) {
    // The wish is recorded before the early return and before any wait, since startCamera reads it
    // once its device has opened.
    m_cameraWanted = on;
    if (m_held || m_closed) {
        co_return;
    }
    // As long as a video call has its original camera, only the track is switched and the device
    // stays open. After a hold has released that camera, a video call opens and closes its camera
    // as a voice call does.
    if (m_video && !m_streamCameraReleased) {
        for (const auto& track : m_stream->videoTracks()) {
            track->setEnabled(on);
        }
    } else if (on) {
        co_await startCamera();
    } else {
        co_await stopCamera();
    }
}

QCoro::Task<> GroupLocalMedia::startCamera() {
    if (m_cameraStream || m_closed) {
        co_return;
    }
    RtcMediaConstraints constraints;
    // The microphone already runs in m_stream, so this request asks for video only.
    constraints.audio.reset();
    constraints.video = cameraConstraints(m_frontCamera);
    const std::shared_ptr<RtcMediaStream> camera = co_await m_opener->open(constraints);
    // Opening takes time, and meanwhile the camera may have been turned off, the call held or
    // closed, or another start may have finished first. The camera just opened is then released,
    // or the device would stay in use with nobody owning it.
    if (m_lifetime.isCut() || m_closed || !m_cameraWanted || m_held || m_cameraStream) {
        co_await releaseStream(camera, kArea);
        co_return;
    }
    m_cameraStream = camera;
    if (m_rendererReady) {
        m_renderer->setSource(m_cameraStream);
    }
    co_await m_lifetime.guard(sendVideo(currentVideoTrack()));
}

QCoro::Task<> GroupLocalMedia::stopCamera() {
    // Emptying the member before the first wait makes currentVideoTrack stop offering this camera
    // and lets a second stopCamera return at once. The senders and the preview drop the track
    // before the device is released.
    const std::shared_ptr<RtcMediaStream> camera = std::exchange(m_cameraStream, nullptr);
    if (!camera) {
        co_return;
    }
    co_await m_lifetime.guard(sendVideo(nullptr));
    if (m_rendererReady) {
        co_await clearRenderer(*m_renderer, kArea);
    }
    co_await releaseStream(camera, kArea);
}

QCoro::Task<> GroupLocalMedia::sendVideo(std::shared_ptr<RtcMediaTrack> track) {
    // Links can leave m_peers while one of them is awaited, so the loop walks a copy and checks
    // that each pointer is still listed before using it.
    const QList<GroupPeerMedia*> peers = m_peers;
    for (GroupPeerMedia* peer : peers) {
        if (m_peers.contains(peer)) {
            co_await m_lifetime.guard(peer->putVideoTrack(track));
        }
    }
}

QCoro::Task<> GroupLocalMedia::switchCamera() {
    const std::shared_ptr<RtcMediaTrack> track = currentVideoTrack();
    if (!track) {
        co_return;
    }
    // The switch goes to the stream that owns the current track. The flag flips only after the
    // switch succeeds, and the next startCamera uses it to open the same side again.
    const std::shared_ptr<RtcMediaStream> holder = m_cameraStream ? m_cameraStream : m_stream;
    co_await m_lifetime.guard(holder->switchCamera());
    m_frontCamera = !m_frontCamera;
}

QCoro::Task<> GroupLocalMedia::setSpeakerphone(bool enable) {
    co_await m_lifetime.guard(m_opener->stack()->setSpeakerphone(enable));
}

// A repeated value changes nothing. In a video call the first hold stops the camera of m_stream
// for good; a release with cameraOn opens a new one as m_cameraStream, and a second hold finds
// only that one and closes it through stopCamera.
QCoro::Task<> GroupLocalMedia::setHeld(bool held, bool muted, bool cameraOn) {
    if (held == m_held || m_closed) {
        co_return;
    }
    m_held = held;
    for (GroupPeerMedia* peer : m_peers) {
        peer->setPlayback(!held);
    }
    if (held) {
        applyMuted(true);
        // Another call takes the camera: a device that opens once is free for it.
        co_await m_lifetime.guard(stopCamera());
        if (m_video && !m_streamCameraReleased && !m_stream->videoTracks().isEmpty()) {
            // Set before the waits so that currentVideoTrack no longer returns this track and
            // later camera requests go to startCamera. The tracks are stopped last, once the links
            // and the preview have let go of them.
            m_streamCameraReleased = true;
            co_await m_lifetime.guard(sendVideo(nullptr));
            if (m_rendererReady) {
                m_renderer->setSource(nullptr);
            }
            for (const auto& track : m_stream->videoTracks()) {
                co_await closeStep(u"group call: track not closed"_s, [track] { return track->stop(); });
            }
        }
        co_return;
    }
    // The arguments replace whatever was asked for during the hold. With cameraOn false no device
    // is opened, and a later setCamera(true) does it.
    applyMuted(muted);
    m_cameraWanted = cameraOn;
    if (cameraOn) {
        co_await m_lifetime.guard(startCamera());
    }
}

QCoro::Task<std::optional<double>> GroupLocalMedia::ownLevel() {
    // My microphone is the same on every link, so the first one that is not closed answers, even
    // when its answer is none.
    for (GroupPeerMedia* peer : m_peers) {
        if (!peer->isClosed()) {
            co_return co_await m_lifetime.guard(peer->levelOf(false));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<> GroupLocalMedia::close() {
    if (m_closed) {
        co_return;
    }
    // Set before the first wait: a second close returns at once, and a startCamera still waiting
    // for its device sees the flag and releases what it gets.
    m_closed = true;
    const std::shared_ptr<RtcMediaStream> camera = std::exchange(m_cameraStream, nullptr);
    co_await releaseStream(m_stream, kArea);
    if (camera) {
        co_await releaseStream(camera, kArea);
    }
    // Each link removes itself from m_peers as it closes, which would disturb a loop over the list
    // itself.
    const QList<GroupPeerMedia*> peers = m_peers;
    for (GroupPeerMedia* peer : peers) {
        co_await peer->close();
    }
    if (m_rendererReady) {
        co_await clearRenderer(*m_renderer, kArea);
    }
    co_await closeStep(u"group call: renderer not closed"_s, [this] { return m_renderer->dispose(); });
}

// Peer media.

GroupPeerMedia::GroupPeerMedia(std::shared_ptr<GroupLocalMedia> local, std::unique_ptr<RtcVideoRenderer> renderer)
    : m_local(std::move(local)), m_renderer(std::move(renderer)) {}

// m_peers holds raw pointers, so a link destroyed without close() must still leave the list. After
// close() there is nothing left to remove. The shared m_local keeps the list alive until this has
// run.
GroupPeerMedia::~GroupPeerMedia() {
    m_local->m_peers.removeOne(this);
}

QCoro::Task<std::shared_ptr<GroupPeerMedia>> GroupPeerMedia::open(std::shared_ptr<GroupLocalMedia> local, IceConfig ice) {
    if (local->isClosed()) {
        throw StateError(u"closed"_s);
    }
    const std::shared_ptr<WebRtcStack> stack = local->m_opener->stack();
    std::shared_ptr<GroupPeerMedia> media(new GroupPeerMedia(local, stack->createRenderer()));
    std::shared_ptr<RtcPeerConnection> connection;
    std::exception_ptr failure;
    try {
        co_await media->m_renderer->initialize();
        connection = co_await stack->createPeerConnection(rtcConfigurationOf(ice));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await closeStep(u"group call: renderer not closed"_s, [&media] { return media->m_renderer->dispose(); });
        std::rethrow_exception(failure);
    }
    media->m_connection = connection;
    // The local media may have closed during the waits above, and its close() reaches only listed
    // links, so this one closes itself. Nothing suspends between this check and the listing below.
    if (local->isClosed()) {
        co_await media->close();
        throw StateError(u"closed"_s);
    }
    local->m_peers << media.get();
    media->attach(*connection);
    try {
        const std::shared_ptr<RtcMediaStream> stream = local->stream();
        for (const auto& track : stream->audioTracks() + stream->videoTracks()) {
            // Audio always goes on the link, but video only if it is the current track, which
            // leaves out a camera that a hold has stopped.
            if (track == local->currentVideoTrack() || track->kind() == "audio"_L1) {
                co_await connection->addTrack(track, stream);
            }
        }
        // The senders are collected here because applyBitrate and, in a video call, putVideoTrack
        // work through this list.
        for (const auto& sender : connection->senders()) {
            if (sender->kind() == "video"_L1) {
                media->m_videoSenders << sender;
            }
        }
        if (local->isVideoCall() && local->m_cameraStream) {
            // A video call whose own camera a hold let go sends the camera that replaced it.
            const auto transceiver = co_await connection->addTransceiver(u"video"_s, RtcRtpTransceiverInit{
                RtcRtpTransceiverDirection::sendrecv, {stream}});
            media->m_videoSenders << transceiver->sender();
            co_await transceiver->sender()->replaceTrack(local->currentVideoTrack());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await media->close();
        std::rethrow_exception(failure);
    }
    co_return media;
}

void GroupPeerMedia::attach(RtcPeerConnection& connection) {
    QObject::connect(&connection, &RtcPeerConnection::iceCandidate, this, [this](const RtcIceCandidate& candidate) {
        // A candidate with empty text is not reported to the other side.
        if (!m_closed && !candidate.candidate.isEmpty()) {
            emit localCandidate(candidateMap(candidate));
        }
    });
    QObject::connect(&connection, &RtcPeerConnection::iceConnectionStateChanged, this, [this](RtcIceConnectionState state) {
        const std::optional<CallLink> link = callLinkOf(state);
        if (m_closed || !link) {
            return;
        }
        // A signal handler cannot wait, so the stored cap is applied as a detached task while
        // linkChanged goes out at once.
        if (*link == CallLink::connected) {
            detach(applyBitrate(), u"group call: bitrate"_s);
        }
        emit linkChanged(*link);
    });
    QObject::connect(&connection, &RtcPeerConnection::track, this,
                     [this](const std::shared_ptr<RtcMediaTrack>& track, const QList<std::shared_ptr<RtcMediaStream>>& streams) {
                         if (m_closed) {
                             return;
                         }
                         if (track->kind() == "audio"_L1) {
                             // Remembered so that setPlayback can reach the track later; one that
                             // arrives while playback is off starts disabled.
                             m_remoteAudio << track;
                             track->setEnabled(m_playback);
                         }
                         if (!streams.isEmpty()) {
                             m_renderer->setSource(streams.first());
                         }
                     });
}

QCoro::Task<> GroupPeerMedia::takeVoiceVideoSender(std::shared_ptr<RtcRtpTransceiver> transceiver) {
    // Both lists are filled before the wait, so a camera change in the meantime already finds this
    // sender. If putting the track on it fails, the sender stays, and a later offer does not add a
    // second video section.
    m_voiceVideoSender = transceiver->sender();
    m_videoSenders << m_voiceVideoSender;
    if (const std::shared_ptr<RtcMediaTrack> camera = m_local->currentVideoTrack()) {
        co_await m_lifetime.guard(m_voiceVideoSender->replaceTrack(camera));
    }
}

QCoro::Task<QJsonObject> GroupPeerMedia::makeOffer(bool restart) {
    // The video section must exist before createOffer to be part of the offer. m_voiceVideoSender
    // makes this happen once, so a restart reuses the section. Without it the call still works as
    // audio, so a failure is only logged.
    if (!m_local->isVideoCall() && !m_voiceVideoSender) {
        try {
            const auto transceiver = co_await m_lifetime.guard(m_connection->addTransceiver(
                u"video"_s, RtcRtpTransceiverInit{RtcRtpTransceiverDirection::sendrecv, {m_local->stream()}}));
            co_await takeVoiceVideoSender(transceiver);
        } catch (const LifetimeEnded&) {
            throw;
        } catch (...) {
            logFailure(u"group call: no video sender"_s, std::current_exception());
        }
    }
    const RtcSessionDescription offer = co_await m_lifetime.guard(m_connection->createOffer(restart));
    co_await m_lifetime.guard(m_connection->setLocalDescription(offer));
    co_return descriptionMap(offer);
}

QCoro::Task<QJsonObject> GroupPeerMedia::answer(QJsonObject offer) {
    // The transceivers searched below come from the offer, so it has to be applied first.
    co_await m_lifetime.guard(m_connection->setRemoteDescription(descriptionOf(offer)));
    if (!m_local->isVideoCall() && !m_voiceVideoSender) {
        try {
            for (const auto& transceiver : m_connection->transceivers()) {
                if (transceiver->receiverKind() == "video"_L1) {
                    // A transceiver made from a remote offer starts as receive-only. The direction
                    // is changed before createAnswer so that the answer agrees to video both ways;
                    // only the first video transceiver is used.
                    transceiver->setDirection(RtcRtpTransceiverDirection::sendrecv);
                    transceiver->sender()->setStreams({m_local->stream()});
                    co_await takeVoiceVideoSender(transceiver);
                    break;
                }
            }
        } catch (const LifetimeEnded&) {
            throw;
        } catch (...) {
            logFailure(u"group call: no video sender"_s, std::current_exception());
        }
    }
    co_await m_lifetime.guard(flushCandidates());
    const RtcSessionDescription answer = co_await m_lifetime.guard(m_connection->createAnswer());
    co_await m_lifetime.guard(m_connection->setLocalDescription(answer));
    co_return descriptionMap(answer);
}

QCoro::Task<> GroupPeerMedia::applyAnswer(QJsonObject answer) {
    co_await m_lifetime.guard(m_connection->setRemoteDescription(descriptionOf(answer)));
    co_await m_lifetime.guard(flushCandidates());
}

QCoro::Task<> GroupPeerMedia::flushCandidates() {
    // From here on new candidates go straight to the connection. The waiting ones are moved out
    // first, so a later negotiation does not add them again.
    m_remoteDescriptionSet = true;
    const QList<RtcIceCandidate> pending = std::exchange(m_pendingCandidates, {});
    for (const RtcIceCandidate& candidate : pending) {
        co_await m_lifetime.guard(m_connection->addIceCandidate(candidate));
    }
}

QCoro::Task<> GroupPeerMedia::addRemoteCandidate(QJsonObject candidate) {
    // WebRTC rejects a candidate while no remote description is set, and signalling may deliver
    // one that early.
    if (!m_remoteDescriptionSet) {
        m_pendingCandidates << candidateOf(candidate);
        co_return;
    }
    co_await m_lifetime.guard(m_connection->addIceCandidate(candidateOf(candidate)));
}

QCoro::Task<> GroupPeerMedia::setConfiguration(IceConfig ice) {
    co_await m_lifetime.guard(m_connection->setConfiguration(rtcConfigurationOf(ice)));
}

QCoro::Task<> GroupPeerMedia::setBitrate(int bitsPerSecond) {
    m_bitrate = bitsPerSecond;
    co_await applyBitrate();
}

QCoro::Task<> GroupPeerMedia::applyBitrate() {
    // Before the first setBitrate there is no cap to apply, so the senders keep their own
    // settings.
    if (!m_bitrate || m_closed) {
        co_return;
    }
    // A copy, because m_videoSenders can grow while a sender is awaited.
    const QList<std::shared_ptr<RtcRtpSender>> senders = m_videoSenders;
    for (const auto& sender : senders) {
        try {
            RtcRtpSendParameters parameters = sender->parameters();
            // The cap lives in an encoding, so a sender that reports none gets one. It applies to
            // each encoding: 300000 with two encodings allows 300000 for each, not for both
            // together.
            if (parameters.encodings.isEmpty()) {
                parameters.encodings << RtcRtpEncodingParameters();
            }
            for (RtcRtpEncodingParameters& encoding : parameters.encodings) {
                encoding.maxBitrate = *m_bitrate;
                encoding.maxFramerate = kMaxFramerate;
            }
            parameters.degradationPreference = RtcDegradationPreference::balanced;
            co_await m_lifetime.guard(sender->setParameters(parameters));
        } catch (const LifetimeEnded&) {
            throw;
        } catch (...) {
            logFailure(u"group call: bitrate not set"_s, std::current_exception());
        }
    }
}

QCoro::Task<> GroupPeerMedia::putVideoTrack(std::shared_ptr<RtcMediaTrack> track) {
    if (m_closed) {
        co_return;
    }
    QList<std::shared_ptr<RtcRtpSender>> senders;
    // A voice call sends the camera on its one negotiated sender, a video call on all it has. A
    // voice call not yet negotiated has none and does nothing here; takeVoiceVideoSender picks the
    // camera up later.
    if (m_voiceVideoSender) {
        senders << m_voiceVideoSender;
    } else if (m_local->isVideoCall()) {
        senders = m_videoSenders;
    }
    if (senders.isEmpty() && m_local->isVideoCall() && track) {
        // Every sender of the video call's camera went: the camera that replaced it needs one.
        const auto transceiver = co_await m_lifetime.guard(m_connection->addTransceiver(
            u"video"_s, RtcRtpTransceiverInit{RtcRtpTransceiverDirection::sendrecv, {m_local->stream()}}));
        m_videoSenders << transceiver->sender();
        senders << transceiver->sender();
    }
    for (const auto& sender : senders) {
        try {
            // A null track stops the sending but keeps the sender, so the next camera can reuse
            // it. A sender that fails is logged and the others still get the track.
            co_await m_lifetime.guard(sender->replaceTrack(track));
        } catch (const LifetimeEnded&) {
            throw;
        } catch (...) {
            logFailure(u"group call: video not sent"_s, std::current_exception());
        }
    }
    if (track) {
        co_await applyBitrate();
    }
}

void GroupPeerMedia::setPlayback(bool play) {
    // Stored as well as applied, because remote audio tracks can still arrive later.
    m_playback = play;
    for (const auto& track : m_remoteAudio) {
        track->setEnabled(play);
    }
}

QCoro::Task<std::optional<double>> GroupPeerMedia::remoteLevel() {
    return levelOf(true);
}

QCoro::Task<std::optional<double>> GroupPeerMedia::levelOf(bool remote) {
    if (m_closed || !m_connection) {
        co_return std::nullopt;
    }
    const QList<QJsonObject> reports = co_await m_lifetime.guard(m_connection->getStats());
    // One set of statistics covers both directions, and remote selects which reports count.
    co_return audioLevelOf(reports, remote);
}

QCoro::Task<> GroupPeerMedia::close() {
    if (m_closed) {
        co_return;
    }
    // Set and delisted before the first wait, so the signal handlers go quiet and sendVideo skips
    // this link.
    m_closed = true;
    m_local->m_peers.removeOne(this);
    const std::shared_ptr<RtcPeerConnection> connection = std::move(m_connection);
    if (connection) {
        // Disconnected before closing, so that the state change caused by close() does not come
        // out as a linkChanged. The lambdas hold their own reference to the connection until both
        // steps are done.
        QObject::disconnect(connection.get(), nullptr, this, nullptr);
        co_await closeStep(u"group call: peer connection not closed"_s, [connection] { return connection->close(); });
        co_await closeStep(u"group call: peer connection not closed"_s, [connection] { return connection->dispose(); });
    }
    co_await clearRenderer(*m_renderer, kArea);
    co_await closeStep(u"group call: renderer not closed"_s, [this] { return m_renderer->dispose(); });
}

} // namespace ravolin
