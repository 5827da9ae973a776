#include "features/calls/media/gst_peer_connection.h"

#include "core/async/detach.h"
#include "core/async/timer_factory.h"
#include "core/async/ui_thread.h"
#include "core/async/until.h"
#include "core/async/worker_pool.h"
#include "core/util/log.h"
#include "features/calls/media/gst_frame_feed.h"
#include "features/calls/media/gst_local_stream.h"
#include "features/calls/media/gst_rtp_sender.h"
#include "features/calls/media/ice_server_uris.h"

// GLib's headers name a field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#define GST_USE_UNSTABLE_API
#include <gst/sdp/sdp.h>
#include <gst/webrtc/nice/nice.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>
#pragma pop_macro("signals")

#include <QAtomicInteger>
#include <algorithm>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <atomic>

namespace ravolin {

namespace {

using namespace std::chrono_literals;

// How long a webrtcbin operation may take; it answers in milliseconds when it works (the
// DTLS key it would make on first use is made before: see GstCallPipeline::dtlsCertificate).
constexpr std::chrono::milliseconds kOperationLimit = 10s;
// Nothing received for this long on a connected link means the path is gone. A muted
// peer still sends RTCP reports, at most 7.5 s apart; the ICE agent's own keep-alives
// notice a dead path only after about 50 s.
constexpr std::chrono::milliseconds kInboundSilenceLimit = 10s;
// How often the time since the last received packet is looked at.
constexpr std::chrono::milliseconds kInboundCheckPeriod = 1s;
// How long the ICE agent keeps waking for more work once its checks have ended while a
// pair carries the call (its own default, seconds, holds while the connection is made).
constexpr guint kSettledIceIdleMs = 200;
using Reply = std::shared_ptr<GstStructure>;

Reply replyOf(GstPromise* promise) {
    const GstStructure* reply = gst_promise_get_reply(promise);
    return reply ? Reply(gst_structure_copy(reply), gst_structure_free) : Reply();
}

// Runs start with a promise of webrtcbin and answers its reply on the UI thread.
SharedFuture<Reply> promised(const std::function<void(GstPromise*)>& start) {
    Completer<Reply> done;
    auto* holder = new Completer<Reply>(done);
    GstPromise* promise = gst_promise_new_with_change_func(
        [](GstPromise* changed, gpointer data) {
            const Completer<Reply> completer = *static_cast<Completer<Reply>*>(data);
            const bool replied = gst_promise_wait(changed) == GST_PROMISE_RESULT_REPLIED;
            Reply reply = replied ? replyOf(changed) : Reply();
            postToUi([completer, reply, replied] {
                GError* error = nullptr;
                if (replied && reply && gst_structure_has_field(reply.get(), "error")) {
                    gst_structure_get(reply.get(), "error", G_TYPE_ERROR, &error, nullptr);
                }
                if (!replied || error) {
                    g_clear_error(&error);
                    completer.completeError(std::make_exception_ptr(RtcError("OperationError: webrtcbin refused")));
                } else {
                    completer.complete(reply);
                }
            });
        },
        holder, [](gpointer data) { delete static_cast<Completer<Reply>*>(data); });
    start(promise);
    gst_promise_unref(promise);
    return done.future();
}

RtcIceConnectionState stateOf(GstWebRTCICEConnectionState state) {
    switch (state) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_NEW: return RtcIceConnectionState::newState;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING: return RtcIceConnectionState::checking;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED: return RtcIceConnectionState::connected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED: return RtcIceConnectionState::completed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED: return RtcIceConnectionState::failed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED: return RtcIceConnectionState::disconnected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED: break;
    }
    return RtcIceConnectionState::closed;
}

GstWebRTCSDPType sdpTypeOf(const QString& type) {
    if (type == QLatin1StringView("answer")) {
        return GST_WEBRTC_SDP_TYPE_ANSWER;
    }
    if (type == QLatin1StringView("pranswer")) {
        return GST_WEBRTC_SDP_TYPE_PRANSWER;
    }
    if (type == QLatin1StringView("rollback")) {
        return GST_WEBRTC_SDP_TYPE_ROLLBACK;
    }
    return GST_WEBRTC_SDP_TYPE_OFFER;
}

// The ICE agent's stream that carries the call: with bundling, the transport of the
// first transceiver.
std::optional<guint> iceStreamIdOf(GstElement* webrtc) {
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_signal_emit_by_name(webrtc, "get-transceiver", 0, &transceiver);
    GstWebRTCRTPReceiver* receiver = nullptr;
    if (transceiver) {
        g_object_get(transceiver, "receiver", &receiver, nullptr);
        gst_object_unref(transceiver);
    }
    GstWebRTCDTLSTransport* dtls = nullptr;
    if (receiver) {
        g_object_get(receiver, "transport", &dtls, nullptr);
        gst_object_unref(receiver);
    }
    GstWebRTCICETransport* transport = nullptr;
    if (dtls) {
        g_object_get(dtls, "transport", &transport, nullptr);
        gst_object_unref(dtls);
    }
    std::optional<guint> id;
    if (transport && GST_IS_WEBRTC_NICE_TRANSPORT(transport) && GST_WEBRTC_NICE_TRANSPORT(transport)->stream) {
        id = GST_WEBRTC_ICE_STREAM(GST_WEBRTC_NICE_TRANSPORT(transport)->stream)->stream_id;
    }
    if (transport) {
        gst_object_unref(transport);
    }
    return id;
}

// The ICE agent webrtcbin runs (a reference), or null.
NiceAgent* niceAgentOf(GstElement* webrtc) {
    GstWebRTCICE* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    NiceAgent* agent = nullptr;
    if (ice) {
        g_object_get(ice, "agent", &agent, nullptr);
        gst_object_unref(ice);
    }
    return agent;
}

// The transport's receiving ends in webrtc (references). webrtcbin adds elements on its
// own threads as the connection comes up, which makes a walk over its children start
// again: walked only once, it could miss them, and a path that went silent would then
// never be noticed.
QList<GstElement*> niceSourcesOf(GstElement* webrtc) {
    QList<GstElement*> sources;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(webrtc));
    GValue item = G_VALUE_INIT;
    for (bool walking = true; walking;) {
        switch (gst_iterator_next(elements, &item)) {
        case GST_ITERATOR_OK: {
            GstElement* element = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* factory = gst_element_get_factory(element);
            if (factory && g_str_equal(GST_OBJECT_NAME(factory), "nicesrc")) {
                sources << GST_ELEMENT(gst_object_ref(element));
            }
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            for (GstElement* found : std::exchange(sources, {})) {
                gst_object_unref(found);
            }
            gst_iterator_resync(elements);
            break;
        case GST_ITERATOR_ERROR:
        case GST_ITERATOR_DONE:
            walking = false;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return sources;
}

// webrtcbin holds each outgoing packet until the clock reaches its time: that paces a
// file, but a live microphone's or camera's packets only wait about one packet more and
// put the sending thread to sleep once more for each. Everything sent here is live.
void sendWithoutClockWait(GstBin*, GstBin*, GstElement* element, gpointer) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && g_str_equal(GST_OBJECT_NAME(factory), "clocksync")) {
        g_object_set(element, "sync", FALSE, nullptr);
    }
}

} // namespace

// What GStreamer's threads hold of the connection: they post to it through the UI
// thread's queue, and the lifetime's token says there whether it still exists. The
// branches they add to the pipeline are kept here for the close, which they do not
// outrun: once closed, none is added.
struct GstPeerConnection::Callbacks {
    GstPeerConnection* owner;
    CancelToken alive;
    // When the transport last received a packet, on the monotonic clock.
    std::atomic<gint64> lastInboundUs{0};
    GstElement* pipeline = nullptr;
    GstElement* mixer = nullptr;
    QString levelName;
    QMutex mutex;
    bool closed = false;
    // The branches that play what arrives, and the mixer pads of the audio ones.
    QList<GstElement*> branches;
    QList<GstPad*> mixerPads;

    ~Callbacks() {
        gst_object_unref(mixer);
        gst_object_unref(pipeline);
    }

    void post(std::function<void(GstPeerConnection&)> step) const {
        postToUi([owner = owner, alive = alive, step = std::move(step)] {
            if (!alive.isCancelled() && !owner->m_closed) {
                step(*owner);
            }
        });
    }
};

GstPeerConnection::GstPeerConnection(const CallMediaSettings& settings, std::shared_ptr<GstCallPipeline> pipeline,
                                     const RtcConfiguration& configuration)
    : m_settings(settings),
      m_pipeline(std::move(pipeline)),
      m_receivedLevel(std::make_shared<MeasuredLevel>()),
      m_remoteStream(std::make_shared<GstRemoteStream>()) {
    m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!m_webrtc) {
        throw RtcError("OperationError: webrtcbin is missing");
    }
    gst_object_ref_sink(m_webrtc);
    m_levelName = m_pipeline->uniqueName(QStringLiteral("received"));
    m_pipeline->listenToLevel(m_levelName, m_receivedLevel);
    m_callbacks = std::make_shared<Callbacks>();
    m_callbacks->owner = this;
    m_callbacks->alive = m_lifetime.token();
    m_callbacks->pipeline = GST_ELEMENT(gst_object_ref(m_pipeline->pipeline()));
    m_callbacks->mixer = GST_ELEMENT(gst_object_ref(m_pipeline->mixer()));
    m_callbacks->levelName = m_levelName;
    QObject::connect(m_pipeline.get(), &GstCallPipeline::playedAudioLevel, this,
                     [this](double level) { emit receivedAudioLevel(level); });

    GstWebRTCICE* ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        NiceAgent* agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            // Keep-alives that expect answers: a path that stopped carrying packets fails
            // the connection, so that the caller restarts ICE.
            g_object_set(agent, "keepalive-conncheck", TRUE, nullptr);
            g_object_unref(agent);
        }
        for (const QString& address : m_settings.localAddresses) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
        }
        gst_object_unref(ice);
    }
    g_object_set(m_webrtc, "bundle-policy",
                 configuration.bundlePolicy == RtcBundlePolicy::maxBundle ? GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE
                                                                         : GST_WEBRTC_BUNDLE_POLICY_BALANCED,
                 nullptr);
    applyConfiguration(configuration);

    g_signal_connect(m_webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), m_callbacks.get());
    g_signal_connect(m_webrtc, "notify::ice-connection-state", G_CALLBACK(onIceConnectionState), m_callbacks.get());
    g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(onPadAdded), m_callbacks.get());
    g_signal_connect(m_webrtc, "deep-element-added", G_CALLBACK(sendWithoutClockWait), nullptr);
}

GstPeerConnection::~GstPeerConnection() {
    if (!m_closed) {
        // Leaves the pipeline on the worker pool: stopping joins GStreamer's threads.
        detach(close(), QStringLiteral("call: peer connection not closed"));
    }
    m_pipeline->stopListening(m_levelName);
    gst_object_unref(m_webrtc);
}

QCoro::Task<> GstPeerConnection::start() {
    co_await m_lifetime.guard(m_pipeline->dtlsCertificate());
    co_await m_pipeline->addStarted(m_webrtc);
}

void GstPeerConnection::applyConfiguration(const RtcConfiguration& configuration) {
    const WebRtcBinIceServers servers = webRtcBinIceServersOf(configuration.iceServers);
    if (servers.stunServer) {
        g_object_set(m_webrtc, "stun-server", servers.stunServer->toUtf8().constData(), nullptr);
    }
    for (const QString& turn : servers.turnServers) {
        gboolean added = FALSE;
        g_signal_emit_by_name(m_webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
        if (!added) {
            // The URI holds the credential: the line names neither.
            logLine(QStringLiteral("call: turn server not taken"));
        }
    }
    g_object_set(m_webrtc, "ice-transport-policy",
                 configuration.iceTransportPolicy == RtcIceTransportPolicy::relay ? GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY
                                                                                  : GST_WEBRTC_ICE_TRANSPORT_POLICY_ALL,
                 nullptr);
}

std::shared_ptr<GstRtpTransceiver> GstPeerConnection::newTransceiver(const QString& kind,
                                                                     RtcRtpTransceiverDirection direction) {
    return std::make_shared<GstRtpTransceiver>(kind, std::make_shared<GstRtpSender>(kind, m_pipeline), direction,
                                               [this](GstRtpTransceiver& transceiver) { attachPad(transceiver, true); });
}

void GstPeerConnection::attachPad(GstRtpTransceiver& transceiver, bool namesItsCodec) {
    if (m_closed || transceiver.isAttached()) {
        return;
    }
    GstPad* sink = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    if (!sink) {
        throw RtcError("OperationError: the connection takes no more tracks");
    }
    GstWebRTCRTPTransceiver* webrtcTransceiver = nullptr;
    g_object_get(sink, "transceiver", &webrtcTransceiver, nullptr);
    if (webrtcTransceiver) {
        transceiver.attach(webrtcTransceiver, namesItsCodec);
        gst_object_unref(webrtcTransceiver);
    }
    transceiver.gstSender()->attach(sink);
    gst_object_unref(sink);
}

QCoro::Task<> GstPeerConnection::addTrack(std::shared_ptr<RtcMediaTrack> track, std::shared_ptr<RtcMediaStream>) {
    const auto local = std::dynamic_pointer_cast<GstLocalTrack>(track);
    if (!local || m_closed || local->pipeline() != m_pipeline) {
        throw RtcError("InvalidAccessError: the track cannot be added");
    }
    const std::shared_ptr<GstRtpTransceiver> transceiver = newTransceiver(local->kind(), RtcRtpTransceiverDirection::sendrecv);
    attachPad(*transceiver, false);
    m_transceivers << transceiver;
    co_await transceiver->gstSender()->replaceTrack(local);
}

QCoro::Task<std::shared_ptr<RtcRtpTransceiver>> GstPeerConnection::addTransceiver(QString kind, RtcRtpTransceiverInit init) {
    if (m_closed) {
        throw RtcError("InvalidStateError: closed");
    }
    if (kind != QLatin1StringView("audio") && kind != QLatin1StringView("video")) {
        throw RtcError("TypeError: no such kind of media");
    }
    const std::shared_ptr<GstRtpTransceiver> transceiver = newTransceiver(kind, init.direction);
    attachPad(*transceiver, true);
    m_transceivers << transceiver;
    co_return transceiver;
}

QList<std::shared_ptr<RtcRtpSender>> GstPeerConnection::senders() const {
    QList<std::shared_ptr<RtcRtpSender>> found;
    for (const auto& transceiver : m_transceivers + m_remoteSections) {
        if (transceiver->isAttached()) {
            found << transceiver->sender();
        }
    }
    return found;
}

QList<std::shared_ptr<RtcRtpTransceiver>> GstPeerConnection::transceivers() const {
    QList<std::shared_ptr<RtcRtpTransceiver>> found;
    for (const auto& transceiver : m_transceivers + m_remoteSections) {
        found << transceiver;
    }
    return found;
}

void GstPeerConnection::matchRemoteSections(const QString& sdp) {
    QList<std::shared_ptr<GstRtpTransceiver>> unmatched = m_transceivers + m_remoteSections;
    for (const QString& line : sdp.split(u'\n')) {
        if (!line.startsWith(QLatin1StringView("m="))) {
            continue;
        }
        const QString kind = line.mid(2).section(u' ', 0, 0);
        if (kind != QLatin1StringView("audio") && kind != QLatin1StringView("video")) {
            continue;
        }
        // webrtcbin gives a remote section the first local one of its kind that has none.
        const auto match = std::find_if(unmatched.begin(), unmatched.end(),
                                        [&kind](const auto& transceiver) { return transceiver->receiverKind() == kind; });
        if (match != unmatched.end()) {
            unmatched.erase(match);
        } else {
            m_remoteSections << newTransceiver(kind, RtcRtpTransceiverDirection::recvonly);
        }
    }
}

QCoro::Task<QList<QJsonObject>> GstPeerConnection::getStats() {
    QList<QJsonObject> reports;
    if (const std::optional<double> received = m_receivedLevel->audioLevel()) {
        reports << QJsonObject{{QStringLiteral("type"), QStringLiteral("inbound-rtp")},
                               {QStringLiteral("kind"), QStringLiteral("audio")},
                               {QStringLiteral("audioLevel"), *received}};
    }
    for (const auto& sender : senders()) {
        const auto track = std::dynamic_pointer_cast<GstLocalTrack>(sender->track());
        if (const std::optional<double> captured = track ? track->captureLevel() : std::nullopt) {
            reports << QJsonObject{{QStringLiteral("type"), QStringLiteral("media-source")},
                                   {QStringLiteral("kind"), QStringLiteral("audio")},
                                   {QStringLiteral("audioLevel"), *captured}};
        }
    }
    co_return reports;
}

void GstPeerConnection::restartIceAgent() {
    NiceAgent* agent = niceAgentOf(m_webrtc);
    const std::optional<guint> stream = iceStreamIdOf(m_webrtc);
    if (!agent || !stream) {
        if (agent) {
            g_object_unref(agent);
        }
        throw RtcError("OperationError: the ICE agent cannot restart");
    }
    // New checks on every stream of this call with new local credentials; the pair in
    // use carries media until a new one is chosen. The agent takes no credentials from
    // a description once it has begun, so the descriptions carry its own.
    nice_agent_restart(agent);
    // The new checks get the agent's full grace again before a path counts as failed.
    GParamSpec* idle = g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "idle-timeout");
    if (idle && G_IS_PARAM_SPEC_UINT(idle)) {
        g_object_set(agent, "idle-timeout", G_PARAM_SPEC_UINT(idle)->default_value, nullptr);
    }
    gchar* ufrag = nullptr;
    gchar* pwd = nullptr;
    const bool read = nice_agent_get_local_credentials(agent, *stream, &ufrag, &pwd);
    if (read) {
        m_restartCredentials = IceCredentials{QString::fromLatin1(ufrag), QString::fromLatin1(pwd)};
    }
    g_free(ufrag);
    g_free(pwd);
    g_object_unref(agent);
    if (!read) {
        throw RtcError("OperationError: the ICE agent has no credentials");
    }
}

QCoro::Task<RtcSessionDescription> GstPeerConnection::createDescription(const char* signal, const char* field) {
    GstElement* webrtc = m_webrtc;
    const SharedFuture<Reply> future = promised([webrtc, signal](GstPromise* promise) {
        g_signal_emit_by_name(webrtc, signal, nullptr, promise);
    });
    const Reply reply = co_await m_lifetime.guard(withTimeout(future, kOperationLimit, sharedQtTimers()));
    GstWebRTCSessionDescription* description = nullptr;
    if (!reply || !gst_structure_get(reply.get(), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr) ||
        !description) {
        throw RtcError("OperationError: no session description");
    }
    gchar* text = gst_sdp_message_as_text(description->sdp);
    RtcSessionDescription result{QString::fromLatin1(gst_webrtc_sdp_type_to_string(description->type)),
                                 QString::fromUtf8(text)};
    g_free(text);
    gst_webrtc_session_description_free(description);
    if (m_restartCredentials) {
        // The agent keeps its local candidates across a restart and names none anew,
        // while the other side forgot them with the old credentials. Sent apart, they could
        // reach it before this description and be taken for the old ones.
        QList<std::pair<int, QString>> candidates;
        for (const RtcIceCandidate& candidate : m_localCandidates) {
            candidates << std::pair(candidate.sdpMLineIndex.value_or(0), candidate.candidate);
        }
        result.sdp = withCandidates(withIceCredentials(result.sdp, *m_restartCredentials), candidates);
    }
    co_return result;
}

QCoro::Task<RtcSessionDescription> GstPeerConnection::createOffer(bool iceRestart) {
    if (m_closed) {
        throw RtcError("InvalidStateError: closed");
    }
    // webrtcbin offers the credentials of its last offer again, whatever it is asked.
    if (iceRestart) {
        restartIceAgent();
    }
    co_return co_await createDescription("create-offer", "offer");
}

QCoro::Task<RtcSessionDescription> GstPeerConnection::createAnswer() {
    if (m_closed) {
        throw RtcError("InvalidStateError: closed");
    }
    co_return co_await createDescription("create-answer", "answer");
}

QCoro::Task<> GstPeerConnection::setDescription(const char* signal, RtcSessionDescription description) {
    if (m_closed) {
        throw RtcError("InvalidStateError: closed");
    }
    GstSDPMessage* message = nullptr;
    if (gst_sdp_message_new_from_text(description.sdp.toUtf8().constData(), &message) != GST_SDP_OK) {
        throw RtcError("OperationError: the session description does not parse");
    }
    GstWebRTCSessionDescription* gstDescription = gst_webrtc_session_description_new(sdpTypeOf(description.type), message);
    GstElement* webrtc = m_webrtc;
    const SharedFuture<Reply> future = promised([webrtc, signal, gstDescription](GstPromise* promise) {
        g_signal_emit_by_name(webrtc, signal, gstDescription, promise);
    });
    gst_webrtc_session_description_free(gstDescription);
    co_await m_lifetime.guard(withTimeout(future, kOperationLimit, sharedQtTimers()));
}

QCoro::Task<> GstPeerConnection::setLocalDescription(RtcSessionDescription description) {
    co_await setDescription("set-local-description", description);
    m_localMids = midsOf(description.sdp);
    if (m_restartCredentials && iceCredentialsOf(description.sdp) == m_restartCredentials) {
        m_restartCredentials.reset();
    }
}

QCoro::Task<> GstPeerConnection::setRemoteDescription(RtcSessionDescription description) {
    const auto credentials = iceCredentialsOf(description.sdp);
    // A standard peer restarts ICE by offering new credentials on the same connection;
    // the agent must restart too, and answer with new credentials of its own.
    if (description.type == QLatin1StringView("offer") && m_remoteCredentials && credentials &&
        credentials != m_remoteCredentials) {
        restartIceAgent();
    }
    co_await setDescription("set-remote-description", description);
    m_remoteCredentials = credentials;
    m_remoteMids = midsOf(description.sdp);
    if (description.type == QLatin1StringView("offer")) {
        matchRemoteSections(description.sdp);
    }
}

QCoro::Task<> GstPeerConnection::addIceCandidate(RtcIceCandidate candidate) {
    if (m_closed) {
        throw RtcError("InvalidStateError: closed");
    }
    // An empty candidate marks the end of the other side's candidates.
    if (candidate.candidate.trimmed().isEmpty()) {
        co_return;
    }
    int mline = candidate.sdpMLineIndex.value_or(-1);
    if (mline < 0 && candidate.sdpMid) {
        mline = int(m_remoteMids.indexOf(*candidate.sdpMid));
    }
    if (mline < 0) {
        mline = 0;
    }
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(mline), candidate.candidate.toUtf8().constData());
    co_return;
}

QCoro::Task<> GstPeerConnection::setConfiguration(RtcConfiguration configuration) {
    if (m_closed) {
        throw RtcError("InvalidStateError: closed");
    }
    applyConfiguration(configuration);
    co_return;
}

QCoro::Task<> GstPeerConnection::close() {
    if (m_closed) {
        co_return;
    }
    m_closed = true;
    m_inboundCheck.reset();
    g_signal_handlers_disconnect_by_data(m_webrtc, m_callbacks.get());
    QList<std::pair<GstElement*, GstPad*>> releasePads;
    QList<GstElement*> elements{GST_ELEMENT(gst_object_ref(m_webrtc))};
    for (const auto& transceiver : m_transceivers + m_remoteSections) {
        transceiver->gstSender()->takeOut(releasePads, elements);
    }
    {
        const QMutexLocker lock(&m_callbacks->mutex);
        m_callbacks->closed = true;
        for (GstPad* pad : std::exchange(m_callbacks->mixerPads, {})) {
            releasePads << std::pair(GST_ELEMENT(gst_object_ref(m_callbacks->mixer)), pad);
        }
        elements << std::exchange(m_callbacks->branches, {});
    }
    const std::shared_ptr<GstCallPipeline> pipeline = m_pipeline;
    co_await pipeline->removeElements(releasePads, elements);
}

QCoro::Task<> GstPeerConnection::dispose() {
    co_await close();
}

QStringList GstPeerConnection::midsOf(const QString& sdp) const {
    QStringList mids;
    for (const QString& line : sdp.split(u'\n')) {
        if (line.startsWith(QLatin1StringView("a=mid:"))) {
            mids << line.mid(6).trimmed();
        }
    }
    return mids;
}

void GstPeerConnection::deliverCandidate(int mline, const QString& candidate) {
    RtcIceCandidate local{candidate, std::nullopt, mline};
    if (mline < m_localMids.size()) {
        local.sdpMid = m_localMids.at(mline);
    }
    m_localCandidates << local;
    emit iceCandidate(local);
}

void GstPeerConnection::deliverRemoteTrack(const QString& kind, GstElement* frames, GstElement* volume) {
    auto track = std::make_shared<GstRemoteTrack>(kind, frames ? std::make_unique<GstFrameFeed>(frames) : nullptr, volume);
    m_remoteStream->add(track);
    emit this->track(track, {m_remoteStream});
}

void GstPeerConnection::onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    static_cast<Callbacks*>(data)->post(
        [mline, text = QString::fromUtf8(candidate)](GstPeerConnection& self) { self.deliverCandidate(int(mline), text); });
}

void GstPeerConnection::onIceConnectionState(GstElement* webrtc, GParamSpec*, gpointer data) {
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    static_cast<Callbacks*>(data)->post([state = stateOf(state)](GstPeerConnection& self) { self.deliverIceState(state); });
}

void GstPeerConnection::deliverIceState(RtcIceConnectionState state) {
    m_iceState = state;
    if (state == RtcIceConnectionState::connected || state == RtcIceConnectionState::completed) {
        watchInbound();
        endPeerCandidates();
    }
    checkInbound();
}

// The transport's receiving end exists once a connection was made: every packet that
// arrives passes its source pad.
void GstPeerConnection::watchInbound() {
    if (m_watchingInbound) {
        return;
    }
    for (GstElement* source : niceSourcesOf(m_webrtc)) {
        GstPad* pad = gst_element_get_static_pad(source, "src");
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), onInbound,
                          m_callbacks.get(), nullptr);
        gst_object_unref(pad);
        gst_object_unref(source);
        m_watchingInbound = true;
    }
    if (m_watchingInbound) {
        m_callbacks->lastInboundUs = g_get_monotonic_time();
        m_inboundCheck = sharedQtTimers().startPeriodic(kInboundCheckPeriod, [this] { checkInbound(); });
    }
}

// webrtcbin hands the agent the other side's candidates one at a time and never tells it
// that they are all in: the agent then looks for new pairs to check every 20 ms for the
// whole call. Once a pair carries the call they count as in, and the agent stops soon
// after its checks end; a candidate that still comes starts the checks again, and a path
// that goes dead is told by the keep-alives and the silence watch.
void GstPeerConnection::endPeerCandidates() {
    NiceAgent* agent = niceAgentOf(m_webrtc);
    if (!agent) {
        return;
    }
    if (const std::optional<guint> stream = iceStreamIdOf(m_webrtc)) {
        g_object_set(agent, "idle-timeout", kSettledIceIdleMs, nullptr);
        nice_agent_peer_candidate_gathering_done(agent, *stream);
    }
    g_object_unref(agent);
}

void GstPeerConnection::checkInbound() {
    RtcIceConnectionState told = m_iceState;
    const bool linked = m_iceState == RtcIceConnectionState::connected || m_iceState == RtcIceConnectionState::completed;
    const gint64 silentUs = g_get_monotonic_time() - m_callbacks->lastInboundUs;
    if (linked && m_watchingInbound && silentUs > std::chrono::microseconds(kInboundSilenceLimit).count()) {
        told = RtcIceConnectionState::disconnected;
    }
    if (told != m_toldState && !m_closed) {
        m_toldState = told;
        emit iceConnectionStateChanged(told);
    }
}

GstPadProbeReturn GstPeerConnection::onInbound(GstPad*, GstPadProbeInfo*, gpointer data) {
    static_cast<Callbacks*>(data)->lastInboundUs = g_get_monotonic_time();
    return GST_PAD_PROBE_OK;
}

void GstPeerConnection::onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
        return;
    }
    auto* callbacks = static_cast<Callbacks*>(data);
    // The stream's caps tell its kind. With bundling, webrtcbin 1.22 may hand a stream to
    // the pad of another transceiver (it tells streams apart by SSRC, which our
    // descriptions do not name), so the transceiver's kind counts only without caps.
    QString media;
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
        const GstStructure* structure = gst_caps_get_structure(caps, 0);
        const gchar* kind = structure ? gst_structure_get_string(structure, "media") : nullptr;
        media = kind ? QString::fromLatin1(kind) : QString();
        gst_caps_unref(caps);
    }
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
        g_object_get(transceiver, "kind", &kind, nullptr);
        if (media.isEmpty()) {
            media = kind == GST_WEBRTC_KIND_AUDIO   ? QStringLiteral("audio")
                    : kind == GST_WEBRTC_KIND_VIDEO ? QStringLiteral("video")
                                                    : QString();
        }
        gst_object_unref(transceiver);
    }
    // Streaming thread: build and link the playback of the new stream here, as
    // GStreamer requires; only the news goes to the UI thread. Audio is measured before
    // the mix, where it is still this connection's alone, and decoded to the mix's one
    // channel.
    QString description;
    if (media == QLatin1StringView("audio")) {
        description = QStringLiteral("rtpopusdepay ! opusdec ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 "
                                     "! level name=%1 interval=%2 post-messages=true ! volume name=volume ! queue")
                          .arg(callbacks->levelName)
                          .arg(GstCallPipeline::kLevelIntervalNs);
    } else if (media == QLatin1StringView("video")) {
        description = QStringLiteral("rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=BGRx ! queue max-size-buffers=1 "
                                     "leaky=downstream ! %1")
                          .arg(QLatin1StringView(GstFrameFeed::sinkDescription()));
    } else {
        description = QStringLiteral("fakesink");
    }
    const QMutexLocker lock(&callbacks->mutex);
    if (callbacks->closed) {
        return;
    }
    GError* error = nullptr;
    GstElement* branch = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    g_clear_error(&error);
    if (!branch) {
        return;
    }
    gst_object_ref_sink(branch);
    gst_bin_add(GST_BIN(callbacks->pipeline), GST_ELEMENT(gst_object_ref(branch)));
    callbacks->branches << branch;
    GstPad* branchSink = gst_element_get_static_pad(branch, "sink");
    gst_pad_link(pad, branchSink);
    gst_object_unref(branchSink);
    if (media == QLatin1StringView("audio")) {
        GstPad* branchSource = gst_element_get_static_pad(branch, "src");
        if (GstPad* mixerPad = GstCallPipeline::linkToMix(callbacks->pipeline, callbacks->mixer, branchSource)) {
            callbacks->mixerPads << mixerPad;
        }
        gst_object_unref(branchSource);
    }
    gst_element_sync_state_with_parent(branch);
    if (media.isEmpty()) {
        return;
    }
    // Held by the step, and let go with it when the connection is gone first.
    const auto childOf = [branch](const char* name) {
        return std::shared_ptr<GstElement>(gst_bin_get_by_name(GST_BIN(branch), name), [](GstElement* element) {
            if (element) {
                gst_object_unref(element);
            }
        });
    };
    callbacks->post([media, frames = childOf("frames"), volume = childOf("volume")](GstPeerConnection& self) {
        self.deliverRemoteTrack(media, frames.get(), volume.get());
    });
}

} // namespace ravolin
