/*
 * Carries local tracks into webrtcbin: a pad requested from the track's tee feeds the sender's
 * branch, whose far end is linked to a webrtcbin sink pad. The pad (attach) and the track
 * (replaceTrack) may come in either order, since both lead to linkTrack, which waits until it has
 * the two. The branch is built once and outlives track changes, until takeOut hands it over and
 * ends the sender. A transceiver keeps the wanted direction and passes it to webrtcbin's own once
 * attached.
 */
#include "features/calls/media/gst_rtp_sender.h"

#include "features/calls/media/gst_local_stream.h"


namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Opus is always named with two channels ("opus/48000/2"), whatever it carries: a
// standard peer rejects the audio of an offer that names it otherwise.
constexpr const char* kOpusCaps =
    "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2";
constexpr const char* kVp8Caps = "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000";

// Each branch has its own queue, which drops rather than hold the track's other
// branches back: an audio branch holds 100 ms of the microphone's packets, encoded
// already. A video branch encodes for its connection alone, at its bitrate cap.
QString branchDescription(const QString& kind) {
    if (kind == "audio"_L1) {
        return u"queue max-size-buffers=5 leaky=downstream ! capsfilter caps=\"%1\""_s.arg(QLatin1StringView(kOpusCaps));
    }
    // applyParameters and encoderBitrate find these elements by the names "rate" and "encoder", so
    // the names must stay in step. At 30 frames a second, keyframe-max-dist=60 means a keyframe at
    // least every two seconds.
    return u"queue max-size-buffers=2 leaky=downstream ! videorate name=rate drop-only=true "
           "! vp8enc name=encoder deadline=1 keyframe-max-dist=60 ! rtpvp8pay pt=96 ! capsfilter caps=\"%1\""_s.arg(
               QLatin1StringView(kVp8Caps));
}

GstWebRTCRTPTransceiverDirection gstDirectionOf(RtcRtpTransceiverDirection direction) {
    switch (direction) {
    case RtcRtpTransceiverDirection::sendrecv: return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
    case RtcRtpTransceiverDirection::sendonly: return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY;
    case RtcRtpTransceiverDirection::recvonly: return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
    case RtcRtpTransceiverDirection::inactive: break;
    }
    return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
}

} // namespace

QString opusEncoderDescription() {
    return u"opusenc ! rtpopuspay pt=111"_s;
}

// The caller owns the returned caps and must unref them. Any kind but "audio" gets the VP8 caps.
GstCaps* rtpCapsOf(const QString& kind) {
    return gst_caps_from_string(kind == "audio"_L1 ? kOpusCaps : kVp8Caps);
}

GstRtpSender::GstRtpSender(QString kind, std::shared_ptr<GstCallPipeline> pipeline)
    : m_kind(std::move(kind)), m_pipeline(std::move(pipeline)) {}

GstRtpSender::~GstRtpSender() {
    // After an earlier takeOut both lists stay empty, so nothing is removed twice. A destructor
    // cannot await, hence removeElementsLater.
    QList<std::pair<GstElement*, GstPad*>> releasePads;
    QList<GstElement*> elements;
    takeOut(releasePads, elements);
    if (!releasePads.isEmpty() || !elements.isEmpty()) {
        m_pipeline->removeElementsLater(releasePads, elements);
    }
    if (m_sinkPad) {
        gst_object_unref(m_sinkPad);
    }
}

std::shared_ptr<RtcMediaTrack> GstRtpSender::track() const {
    return m_track;
}

// Call it once for a sender: the reference taken here is released only by the destructor.
void GstRtpSender::attach(GstPad* sinkPad) {
    m_sinkPad = GST_PAD(gst_object_ref(sinkPad));
    if (m_track) {
        linkTrack();
    }
}

void GstRtpSender::ensureBranch() {
    if (m_branch) {
        return;
    }
    GError* error = nullptr;
    // TRUE gives the bin ghost pads for its unlinked ends, the "sink" and "src" that are looked up
    // by name below and in linkTrack.
    m_branch = gst_parse_bin_from_description(branchDescription(m_kind).toUtf8().constData(), TRUE, &error);
    g_clear_error(&error);
    if (!m_branch) {
        throw RtcError("OperationError: a media element is missing");
    }
    gst_object_ref_sink(m_branch);
    // Parameters set before there was a branch take effect here, before the encoder starts.
    applyParameters();
    // Linked to the connection before it starts, so that its first packet finds it.
    gst_bin_add(GST_BIN(m_pipeline->pipeline()), GST_ELEMENT(gst_object_ref(m_branch)));
    GstPad* source = gst_element_get_static_pad(m_branch, "src");
    const GstPadLinkReturn linked = gst_pad_link(source, m_sinkPad);
    gst_object_unref(source);
    // An element added to a running pipeline does not take up its state by itself.
    gst_element_sync_state_with_parent(m_branch);
    if (linked != GST_PAD_LINK_OK) {
        throw RtcError("OperationError: the track does not fit the connection");
    }
}

void GstRtpSender::linkTrack() {
    if (!m_sinkPad || !m_track || m_source) {
        return;
    }
    // Comes before the tee pad is requested: if it throws, no pad has been taken from the track.
    ensureBranch();
    m_source = m_track->requestSource();
    if (!m_source) {
        return;
    }
    GstPad* sink = gst_element_get_static_pad(m_branch, "sink");
    gst_pad_link(m_source, sink);
    gst_object_unref(sink);
}

QCoro::Task<> GstRtpSender::replaceTrack(std::shared_ptr<RtcMediaTrack> track) {
    const auto local = std::dynamic_pointer_cast<GstLocalTrack>(track);
    // A null track is valid and stops the sending; the cast also gives null for a foreign track,
    // so the two are told apart by track itself.
    if (track && (!local || local->kind() != m_kind || local->pipeline() != m_pipeline)) {
        throw RtcError("InvalidAccessError: the track cannot be sent here");
    }
    if (m_takenOut || local == m_track) {
        co_return;
    }
    // m_track changes before the wait, so the old tee must be reached through previous. Emptying
    // m_source at the same time keeps takeOut from handing over the same pad during the wait.
    const std::shared_ptr<GstLocalTrack> previous = std::exchange(m_track, local);
    if (GstPad* source = std::exchange(m_source, nullptr)) {
        co_await m_pipeline->removeElements({{GST_ELEMENT(gst_object_ref(previous->tee())), source}}, {});
    }
    // During the wait another call may have set a different track, or takeOut may have ended the
    // sender; then this call links nothing.
    if (m_track == local && !m_takenOut) {
        linkTrack();
    }
}

QCoro::Task<> GstRtpSender::setParameters(RtcRtpSendParameters parameters) {
    m_parameters = std::move(parameters);
    applyParameters();
    co_return;
}

void GstRtpSender::applyParameters() {
    if (!m_branch || m_kind != "video"_L1 || m_parameters.encodings.isEmpty()) {
        return;
    }
    // Only the first encoding counts, as the branch has a single encoder.
    const RtcRtpEncodingParameters& encoding = m_parameters.encodings.first();
    if (encoding.maxBitrate) {
        GstElement* encoder = gst_bin_get_by_name(GST_BIN(m_branch), "encoder");
        // g_object_set reads variadic arguments by the property's type, so the value must be a
        // gint. Both sides are in bits per second: a cap of 500000 becomes a target of 500000.
        g_object_set(encoder, "target-bitrate", gint(*encoding.maxBitrate), nullptr);
        gst_object_unref(encoder);
    }
    if (encoding.maxFramerate) {
        GstElement* rate = gst_bin_get_by_name(GST_BIN(m_branch), "rate");
        g_object_set(rate, "max-rate", gint(*encoding.maxFramerate), nullptr);
        gst_object_unref(rate);
    }
}

// Asks the encoder itself, so without a cap it gives the element's own value.
std::optional<int> GstRtpSender::encoderBitrate() const {
    if (!m_branch || m_kind != "video"_L1) {
        return std::nullopt;
    }
    GstElement* encoder = gst_bin_get_by_name(GST_BIN(m_branch), "encoder");
    gint bitrate = 0;
    g_object_get(encoder, "target-bitrate", &bitrate, nullptr);
    gst_object_unref(encoder);
    return bitrate;
}

void GstRtpSender::takeOut(QList<std::pair<GstElement*, GstPad*>>& releasePads, QList<GstElement*>& elements) {
    if (m_takenOut) {
        return;
    }
    m_takenOut = true;
    if (GstPad* source = std::exchange(m_source, nullptr)) {
        // The tee is read before m_track is reset below, and its extra reference travels with the
        // pad.
        releasePads << std::pair(GST_ELEMENT(gst_object_ref(m_track->tee())), source);
    }
    if (GstElement* branch = std::exchange(m_branch, nullptr)) {
        // The reference m_branch held passes to the list.
        elements << branch;
    }
    m_track.reset();
}

GstRtpTransceiver::GstRtpTransceiver(QString kind, std::shared_ptr<GstRtpSender> sender, RtcRtpTransceiverDirection direction,
                                     AttachPad attachPad)
    : m_kind(std::move(kind)), m_sender(std::move(sender)), m_direction(direction), m_attachPad(std::move(attachPad)) {}

GstRtpTransceiver::~GstRtpTransceiver() {
    if (m_transceiver) {
        gst_object_unref(m_transceiver);
    }
}

bool GstRtpTransceiver::sends() const {
    return m_direction == RtcRtpTransceiverDirection::sendrecv || m_direction == RtcRtpTransceiverDirection::sendonly;
}

void GstRtpTransceiver::setDirection(RtcRtpTransceiverDirection direction) {
    // Set before m_attachPad runs, because attach reads it. Going from recvonly to sendrecv
    // without a transceiver, for example, makes sends() true and requests a pad.
    m_direction = direction;
    if (m_transceiver) {
        g_object_set(m_transceiver, "direction", gstDirectionOf(direction), nullptr);
    } else if (sends() && m_attachPad) {
        m_attachPad(*this);
    }
}

void GstRtpTransceiver::attach(GstWebRTCRTPTransceiver* transceiver, bool namesItsCodec) {
    m_transceiver = GST_WEBRTC_RTP_TRANSCEIVER(gst_object_ref(transceiver));
    g_object_set(m_transceiver, "direction", gstDirectionOf(m_direction), nullptr);
    if (namesItsCodec) {
        GstCaps* caps = rtpCapsOf(m_kind);
        g_object_set(m_transceiver, "codec-preferences", caps, nullptr);
        gst_caps_unref(caps);
    }
}

} // namespace ravolin
