#pragma once

#include "features/calls/media/gst_call_pipeline.h"
#include "platform/webrtc.h"

#include <gst/gst.h>

#pragma push_macro("signals")
#undef signals
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#pragma pop_macro("signals")

#include <QList>
#include <functional>
#include <memory>

namespace ravolin {

class GstLocalTrack;

// What a webrtcbin sink pad sends: a branch of its own in the call pipeline (a queue;
// for video the encoder and the payloader too, while a microphone's track brings its
// packets made) that a local track's tee feeds. Putting a track on it
// links that tee to the branch, and taking it off unlinks it, with no new offer. A
// video branch's encoder takes the bitrate cap as its target bitrate, and the frame
// rate cap drops frames before it.
class GstRtpSender final : public RtcRtpSender {
public:
    GstRtpSender(QString kind, std::shared_ptr<GstCallPipeline> pipeline);
    ~GstRtpSender() override;

    QString kind() const override { return m_kind; }
    std::shared_ptr<RtcMediaTrack> track() const override;
    // Fails with RtcError for a track of another kind or of another stack.
    QCoro::Task<> replaceTrack(std::shared_ptr<RtcMediaTrack> track) override;
    void setStreams(QList<std::shared_ptr<RtcMediaStream>>) override {}
    RtcRtpSendParameters parameters() const override { return m_parameters; }
    QCoro::Task<> setParameters(RtcRtpSendParameters parameters) override;

    // The webrtcbin sink pad it sends on (a reference is taken); a track put on it before
    // waits for the pad.
    void attach(GstPad* sinkPad);
    bool isAttached() const { return m_sinkPad != nullptr; }
    // Hands over what must leave the pipeline with the connection; the sender sends
    // nothing afterwards.
    void takeOut(QList<std::pair<GstElement*, GstPad*>>& releasePads, QList<GstElement*>& elements);

    // The encoder's target bitrate now, in bits per second; none without a video branch.
    std::optional<int> encoderBitrate() const;

private:
    void ensureBranch();
    void linkTrack();
    void applyParameters();

    QString m_kind;
    std::shared_ptr<GstCallPipeline> m_pipeline;
    GstPad* m_sinkPad = nullptr;
    GstElement* m_branch = nullptr;
    std::shared_ptr<GstLocalTrack> m_track;
    // The tee pad of the track that feeds the branch now.
    GstPad* m_source = nullptr;
    RtcRtpSendParameters m_parameters;
    bool m_takenOut = false;
};

// A media section of a GstPeerConnection: webrtcbin's transceiver once it has a sink
// pad. One that a remote offer brought sends nothing and has no pad until its direction
// is made to send; then it asks its connection for one.
class GstRtpTransceiver final : public RtcRtpTransceiver {
public:
    using AttachPad = std::function<void(GstRtpTransceiver& transceiver)>;

    GstRtpTransceiver(QString kind, std::shared_ptr<GstRtpSender> sender, RtcRtpTransceiverDirection direction,
                      AttachPad attachPad);
    ~GstRtpTransceiver() override;

    QString receiverKind() const override { return m_kind; }
    RtcRtpTransceiverDirection direction() const override { return m_direction; }
    void setDirection(RtcRtpTransceiverDirection direction) override;
    std::shared_ptr<RtcRtpSender> sender() const override { return m_sender; }

    const std::shared_ptr<GstRtpSender>& gstSender() const { return m_sender; }
    // webrtcbin's transceiver of the pad (a reference is taken); takes the direction. A
    // pad that nothing feeds yet has no caps to offer: namesItsCodec gives it its codec.
    void attach(GstWebRTCRTPTransceiver* transceiver, bool namesItsCodec);
    bool isAttached() const { return m_transceiver != nullptr; }
    bool sends() const;

private:
    QString m_kind;
    std::shared_ptr<GstRtpSender> m_sender;
    RtcRtpTransceiverDirection m_direction;
    AttachPad m_attachPad;
    GstWebRTCRTPTransceiver* m_transceiver = nullptr;
};

// The elements that make a microphone's Opus packets, which every audio branch sends.
QString opusEncoderDescription();

// The RTP caps a pad of that kind sends: Opus at 111, VP8 at 96.
GstCaps* rtpCapsOf(const QString& kind);

} // namespace ravolin
