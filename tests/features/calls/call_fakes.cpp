#include "call_fakes.h"

#include "core/net/api_error.h"

namespace ravolin::test {

using namespace Qt::StringLiterals;

QJsonObject callJson(const QString& id, qint64 callerId, qint64 calleeId, const QString& state, const QString& kind,
                     const QString& endReason) {
    QJsonObject call{{u"id"_s, id},     {u"roomId"_s, 7},      {u"callerId"_s, callerId}, {u"calleeId"_s, calleeId},
                     {u"kind"_s, kind}, {u"state"_s, state}, {u"durationS"_s, 0}};
    // The key is left out when there is no reason, so a parser sees a missing field and not an
    // empty string.
    if (!endReason.isEmpty()) {
        call.insert(u"endReason"_s, endReason);
    }
    return call;
}

DirectCall directCall(const QString& id, qint64 callerId, qint64 calleeId, CallState state) {
    DirectCall call;
    call.id = id;
    // Matches the roomId in callJson, so a struct and a JSON record built from the same arguments
    // name the same room. Fields not set here keep the defaults of DirectCall.
    call.roomId = 7;
    call.callerId = callerId;
    call.calleeId = calleeId;
    call.state = state;
    return call;
}

IceConfig testIce() {
    return IceConfig{{u"stun:127.0.0.1:3478"_s}, u"user"_s, u"secret"_s, false};
}

QCoro::Task<DirectCallResponse> FakeCallsApi::startCall(qint64 roomId, CallKind kind) {
    // Logged before the handler runs, so the request counts even if the handler fails or its
    // future stays pending.
    requests << u"start %1 %2"_s.arg(roomId).arg(wireName(kind));
    co_return co_await onStart(roomId, kind);
}

QCoro::Task<DirectCallResponse> FakeCallsApi::fetchCall(QString callId) {
    requests << u"fetch "_s + callId;
    // callId is a by-value parameter and lives in the coroutine frame, so the reference given to
    // the handler stays valid while this task is suspended.
    co_return co_await onFetch(callId);
}

QCoro::Task<DirectCallResponse> FakeCallsApi::answer(QString callId) {
    requests << u"answer "_s + callId;
    co_return co_await onAnswer(callId);
}

QCoro::Task<DirectCall> FakeCallsApi::decline(QString callId) {
    requests << u"decline "_s + callId;
    co_return co_await onDecline(callId);
}

QCoro::Task<DirectCall> FakeCallsApi::hangup(QString callId) {
    requests << u"hangup "_s + callId;
    co_return co_await onHangup(callId);
}

bool FakeFrameChannel::sendIfOnline(const QJsonObject& frame) {
    // A frame refused here is neither recorded nor queued, so going online later does not send it.
    if (!online) {
        return false;
    }
    sent << frame;
    return true;
}

void FakeFrameChannel::setOnline(bool now) {
    // Updated before the signal, so a slot that calls isOnline() sees the new value. The signal
    // goes out even when the value did not change.
    online = now;
    emit connectionChanged();
}

QStringList FakeFrameChannel::sentSignals() const {
    QStringList names;
    for (const QJsonObject& frame : sent) {
        // A frame without a string under "signal" adds an empty name, which keeps the indexes in
        // step with sent.
        names << frame.value("signal"_L1).toString();
    }
    return names;
}

QCoro::Task<> FakeSystemCallUi::showIncomingCall(CallIncomingInfo info) {
    operations << u"showIncoming "_s + info.call.id;
    co_return;
}

QCoro::Task<> FakeSystemCallUi::showIncomingGroupCall(GroupCallIncomingInfo info) {
    operations << u"showIncomingGroup "_s + info.call.id;
    co_return;
}

QCoro::Task<> FakeSystemCallUi::reportGroupCallStarted(GroupCall call, QString roomName) {
    // For a call g1 in a room named Team the entry reads "startedGroup g1 Team".
    operations << u"startedGroup "_s + call.id + u' ' + roomName;
    co_return;
}

QCoro::Task<> FakeSystemCallUi::reportCallStarted(DirectCall call, CallPeer) {
    operations << u"started "_s + call.id;
    co_return;
}

QCoro::Task<> FakeSystemCallUi::reportConnected(QString callId) {
    operations << u"connected "_s + callId;
    co_return;
}

QCoro::Task<> FakeSystemCallUi::setMuted(QString callId, bool muted) {
    operations << u"muted %1 %2"_s.arg(callId).arg(muted);
    co_return;
}

QCoro::Task<> FakeSystemCallUi::endCall(QString callId) {
    operations << u"endCall "_s + callId;
    co_return;
}

QCoro::Task<> FakeSystemCallUi::dismissIncoming(QString callId) {
    operations << u"dismiss "_s + callId;
    co_return;
}

// A kind that was not asked for leaves its pointer null, so check audio or video before using it
// on a stream built without that kind.
FakeStream::FakeStream(bool withVideo, bool withAudio) {
    if (withAudio) {
        audio = std::make_shared<FakeTrack>(u"audio"_s);
    }
    if (withVideo) {
        video = std::make_shared<FakeTrack>(u"video"_s);
    }
}

QList<std::shared_ptr<RtcMediaTrack>> FakeStream::audioTracks() const {
    // A missing track gives an empty list, not a list holding a null pointer. Both branches spell
    // out the list type because the conditional needs one common type.
    return audio ? QList<std::shared_ptr<RtcMediaTrack>>{audio} : QList<std::shared_ptr<RtcMediaTrack>>{};
}

QList<std::shared_ptr<RtcMediaTrack>> FakeStream::videoTracks() const {
    return video ? QList<std::shared_ptr<RtcMediaTrack>>{video} : QList<std::shared_ptr<RtcMediaTrack>>{};
}

QCoro::Task<std::shared_ptr<RtcMediaStream>> FakeWebRtcStack::getUserMedia(RtcMediaConstraints constraints) {
    // Recorded ahead of the failure checks, so refused requests show up in mediaRequests too.
    mediaRequests << constraints;
    if (mediaFailure) {
        std::rethrow_exception(mediaFailure);
    }
    // With this set, a request for audio and video fails and a following audio-only request
    // succeeds, which lets a test drive a fallback to voice. mediaFailure is checked first and
    // wins if both are set.
    if (cameraFailure && constraints.video) {
        std::rethrow_exception(cameraFailure);
    }
    if (pendingMedia) {
        // The stream comes from whoever completes the completer and is not added to streams.
        co_return co_await pendingMedia->future();
    }
    auto stream = std::make_shared<FakeStream>(constraints.video.has_value(), constraints.audio.has_value());
    streams << stream;
    co_return stream;
}

QCoro::Task<std::shared_ptr<RtcPeerConnection>> FakeWebRtcStack::createPeerConnection(RtcConfiguration configuration) {
    auto connection = std::make_shared<FakePeerConnection>(std::move(configuration));
    // Appended at the end, so last() refers to the newest connection.
    connections << connection;
    co_return connection;
}

std::unique_ptr<RtcVideoRenderer> FakeWebRtcStack::createRenderer() {
    return std::make_unique<FakeRenderer>();
}

QCoro::Task<> FakeWebRtcStack::setSpeakerphone(bool enable) {
    speakerCalls << (enable ? u"on"_s : u"off"_s);
    co_return;
}

QCoro::Task<> FakeSender::replaceTrack(std::shared_ptr<RtcMediaTrack> track) {
    sent = std::move(track);
    // Reads sent because track has been moved from. Clearing a video sender logs "replaceTrack
    // video none", and giving it a video track logs "replaceTrack video video".
    m_log << u"replaceTrack "_s + m_kind + u' ' + (sent ? sent->kind() : u"none"_s);
    co_return;
}

QCoro::Task<> FakeSender::setParameters(RtcRtpSendParameters parameters) {
    // Throws before the assignment, so parameters() still returns the earlier values after a
    // failure.
    if (failParameters) {
        throw RtcError("InvalidModificationError: not now");
    }
    sendParameters = std::move(parameters);
    co_return;
}

QCoro::Task<> FakePeerConnection::addTrack(std::shared_ptr<RtcMediaTrack> track, std::shared_ptr<RtcMediaStream>) {
    operations << u"addTrack "_s + track->kind();
    auto sender = std::make_shared<FakeSender>(track->kind(), operations);
    // Set directly and not through replaceTrack, so the log gets the single entry "addTrack
    // audio". The track must not be null, since its kind is read.
    sender->sent = track;
    // A new section is appended on each call, even if one of this kind already exists.
    sections << std::make_shared<FakeTransceiver>(track->kind(), RtcRtpTransceiverDirection::sendrecv, sender);
    co_return;
}

QList<std::shared_ptr<RtcRtpSender>> FakePeerConnection::senders() const {
    QList<std::shared_ptr<RtcRtpSender>> found;
    for (const auto& section : sections) {
        // The direction is read at the time of the call. A section made by receive() is skipped
        // until setDirection makes it sendrecv or sendonly.
        if (section->direction() == RtcRtpTransceiverDirection::sendrecv ||
            section->direction() == RtcRtpTransceiverDirection::sendonly) {
            found << section->sender();
        }
    }
    return found;
}

QList<std::shared_ptr<FakeSender>> FakePeerConnection::sendersOf(const QString& kind) const {
    QList<std::shared_ptr<FakeSender>> found;
    for (const auto& section : sections) {
        // Direction is ignored here, unlike in senders(), so receive-only sections are included.
        if (section->fakeSender()->kind() == kind) {
            found << section->fakeSender();
        }
    }
    return found;
}

QList<std::shared_ptr<RtcRtpTransceiver>> FakePeerConnection::transceivers() const {
    // A list of derived pointers does not convert to a list of base pointers, so it is rebuilt
    // from the range. The transceivers themselves are shared, and changing a direction through the
    // result changes the section.
    return QList<std::shared_ptr<RtcRtpTransceiver>>(sections.begin(), sections.end());
}

QCoro::Task<std::shared_ptr<RtcRtpTransceiver>> FakePeerConnection::addTransceiver(QString kind, RtcRtpTransceiverInit init) {
    operations << u"addTransceiver "_s + kind;
    // Of init, just the direction is used. The sender starts without a track until replaceTrack
    // gives it one.
    auto section = std::make_shared<FakeTransceiver>(kind, init.direction, std::make_shared<FakeSender>(kind, operations));
    sections << section;
    co_return section;
}

// Adds a receive-only section as if the other side had offered media. Nothing is logged, because
// the code under test did not ask for it.
void FakePeerConnection::receive(const QString& kind) {
    sections << std::make_shared<FakeTransceiver>(kind, RtcRtpTransceiverDirection::recvonly,
                                                  std::make_shared<FakeSender>(kind, operations));
}

QCoro::Task<QList<QJsonObject>> FakePeerConnection::getStats() {
    // Counted before the failure check, so failed polls are included.
    ++statsRequests;
    if (statsFailure) {
        std::rethrow_exception(statsFailure);
    }
    co_return stats;
}

QCoro::Task<RtcSessionDescription> FakePeerConnection::createOffer(bool iceRestart) {
    operations << (iceRestart ? u"createOffer restart"_s : u"createOffer"_s);
    // The text is the same with or without a restart; the log entry is what tells them apart.
    co_return RtcSessionDescription{u"offer"_s, u"v=0 offer"_s};
}

QCoro::Task<RtcSessionDescription> FakePeerConnection::createAnswer() {
    operations << u"createAnswer"_s;
    co_return RtcSessionDescription{u"answer"_s, u"v=0 answer"_s};
}

QCoro::Task<> FakePeerConnection::setLocalDescription(RtcSessionDescription description) {
    // Logs the type and keeps no description, so an offer applied locally is seen as "setLocal
    // offer".
    operations << u"setLocal "_s + description.type;
    co_return;
}

QCoro::Task<> FakePeerConnection::setRemoteDescription(RtcSessionDescription description) {
    operations << u"setRemote "_s + description.type;
    co_return;
}

QCoro::Task<> FakePeerConnection::addIceCandidate(RtcIceCandidate candidate) {
    operations << u"addCandidate "_s + candidate.candidate;
    co_return;
}

QCoro::Task<> FakePeerConnection::setConfiguration(RtcConfiguration) {
    // The argument is dropped: configuration still holds what the connection was created with.
    operations << u"setConfiguration"_s;
    co_return;
}

QCoro::Task<> FakePeerConnection::close() {
    // Logged apart from dispose, so a test can check that both happened and in which order. No
    // state signal is emitted; a test that needs one calls setState.
    operations << u"close"_s;
    co_return;
}

QCoro::Task<> FakePeerConnection::dispose() {
    operations << u"dispose"_s;
    co_return;
}

} // namespace ravolin::test
