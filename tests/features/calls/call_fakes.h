/*
 * Declares the fakes and small builders that call tests use in place of a server, a chat socket, a
 * system call screen and real media devices. A test sets public fields or handlers to choose the
 * answers, runs the code under test, then reads the recorded lists, counters and flags. Events
 * travel the other way through helpers that emit the interfaces' own signals. The WebRTC stack
 * keeps shared ownership of the connections it creates, and each connection owns sections that
 * pair a direction with a sender. Those senders write into the connection's log by reference, so
 * the connection has to outlive any use of them that logs.
 */
#pragma once

#include "core/async/completer.h"
#include "features/calls/call_kit/system_call_ui.h"
#include "features/chat/data/call_frame_channel.h"
#include "features/calls/calls_api.h"
#include "platform/webrtc.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <functional>

namespace ravolin::test {

// A call record as the server would send it.
QJsonObject callJson(const QString& id, qint64 callerId, qint64 calleeId, const QString& state = QStringLiteral("RINGING"),
                     const QString& kind = QStringLiteral("VOICE"), const QString& endReason = QString());
// The struct counterpart of callJson, ringing unless another state is given.
DirectCall directCall(const QString& id, qint64 callerId, qint64 calleeId, CallState state = CallState::ringing);
IceConfig testIce();

// Gives a future that already holds its value, for handlers that should answer at once. The
// completer is destroyed on return, so this relies on the future keeping the result alive by
// itself. T is deduced from the argument.
template <typename T>
SharedFuture<T> completedWith(T value) {
    Completer<T> done;
    done.complete(std::move(value));
    return done.future();
}

// The failing counterpart of completedWith. T cannot be deduced from an exception pointer, so the
// caller names it, as in failedWith<DirectCall>(error).
template <typename T>
SharedFuture<T> failedWith(std::exception_ptr error) {
    Completer<T> done;
    done.completeError(std::move(error));
    return done.future();
}

// The calls API as scripted by the test; every request is recorded ("answer c1").
class FakeCallsApi final : public CallsApi {
public:
    // The handlers start empty, and calling an empty std::function throws std::bad_function_call.
    // A test therefore has to set the handler for each request it expects. The exception surfaces
    // when the returned task is awaited, and the request is already logged by then.
    std::function<SharedFuture<DirectCallResponse>(qint64 roomId, CallKind kind)> onStart;
    std::function<SharedFuture<DirectCallResponse>(const QString& id)> onFetch;
    std::function<SharedFuture<DirectCallResponse>(const QString& id)> onAnswer;
    std::function<SharedFuture<DirectCall>(const QString& id)> onDecline;
    std::function<SharedFuture<DirectCall>(const QString& id)> onHangup;
    QStringList requests;

    QCoro::Task<DirectCallResponse> startCall(qint64 roomId, CallKind kind) override;
    QCoro::Task<DirectCallResponse> fetchCall(QString callId) override;
    QCoro::Task<DirectCallResponse> answer(QString callId) override;
    QCoro::Task<DirectCall> decline(QString callId) override;
    QCoro::Task<DirectCall> hangup(QString callId) override;

    // Compares whole entries, so "answer c1" does not count "answer c12".
    int count(const QString& request) const { return int(requests.count(request)); }
};

// The chat socket as the calls see it, online unless told otherwise.
class FakeFrameChannel final : public CallFrameChannel {
public:
    bool online = true;
    QList<QJsonObject> sent;
    // The values passed to setKeepAlive in call order; the last one is the hold now in force.
    QList<bool> holds;

    bool sendIfOnline(const QJsonObject& frame) override;
    bool isOnline() const override { return online; }
    void setKeepAlive(bool hold) override { holds << hold; }

    void setOnline(bool now);
    // Emits the frame whether or not the channel is online, so a test can also deliver one while
    // sending is refused.
    void deliver(const QJsonObject& frame) { emit callFrame(frame); }
    // The signals sent, by name ("offer", "ice", ...).
    QStringList sentSignals() const;
};

// Records every operation ("endCall c1") and emits the events the test asks for.
class FakeSystemCallUi final : public SystemCallUi {
public:
    // Changes only what appShowsIncomingCalls answers. The showIncoming operations are recorded
    // either way.
    bool showsIncoming = true;
    QStringList operations;

    bool appShowsIncomingCalls() const override { return showsIncoming; }
    QCoro::Task<> showIncomingCall(CallIncomingInfo info) override;
    QCoro::Task<> showIncomingGroupCall(GroupCallIncomingInfo info) override;
    QCoro::Task<> reportCallStarted(DirectCall call, CallPeer peer) override;
    QCoro::Task<> reportGroupCallStarted(GroupCall call, QString roomName) override;
    QCoro::Task<> reportConnected(QString callId) override;
    QCoro::Task<> setMuted(QString callId, bool muted) override;
    QCoro::Task<> endCall(QString callId) override;
    QCoro::Task<> dismissIncoming(QString callId) override;

    // Plays the system's side, such as a user acting on the call screen. It adds nothing to
    // operations, which holds just what the code under test asked for.
    void raise(SystemCallUiEvent event) { emit callEvent(event); }
};

// Declared ahead because FakeWebRtcStack comes before the definition. Shared pointers to an
// incomplete type are allowed, and last() only binds a reference.
class FakePeerConnection;

// Keeps its source, and shows the frames the test hands it.
class FakeRenderer final : public RtcVideoRenderer {
    Q_OBJECT
public:
    QCoro::Task<> initialize() override { co_return; }
    void setSource(std::shared_ptr<RtcMediaStream> stream) override { source = std::move(stream); }
    QCoro::Task<> dispose() override { co_return; }
    void show(QImage frame) { showFrame(std::move(frame)); }

    // Shares ownership, so a stream stays alive here until another source, or null, is set.
    // dispose() does not clear it.
    std::shared_ptr<RtcMediaStream> source;
};

class FakeStream;

// A WebRTC stack whose connections answer at once and record what they are asked.
class FakeWebRtcStack final : public WebRtcStack {
public:
    // Thrown by getUserMedia when set; cameraFailure only when a camera is asked for.
    std::exception_ptr mediaFailure;
    std::exception_ptr cameraFailure;
    // What getUserMedia was asked for, and the streams it gave, in order.
    QList<RtcMediaConstraints> mediaRequests;
    QList<std::shared_ptr<FakeStream>> streams;
    // Pending instead of answering when set.
    std::optional<Completer<std::shared_ptr<RtcMediaStream>>> pendingMedia;
    // Kept after the session lets them go, to look at what they were asked.
    QList<std::shared_ptr<FakePeerConnection>> connections;
    // One "on" or "off" for each setSpeakerphone call, repeats included.
    QStringList speakerCalls;

    QCoro::Task<std::shared_ptr<RtcMediaStream>> getUserMedia(RtcMediaConstraints constraints) override;
    QCoro::Task<std::shared_ptr<RtcPeerConnection>> createPeerConnection(RtcConfiguration configuration) override;
    std::unique_ptr<RtcVideoRenderer> createRenderer() override;
    QCoro::Task<> setSpeakerphone(bool enable) override;

    // Needs at least one connection, since QList::last() must not be called on an empty list. The
    // reference stays valid while the connection remains in connections.
    FakePeerConnection& last() const { return *connections.last(); }
};

// A track whose enabled flag and stop can be inspected. Muting and stopping are separate:
// setEnabled(false) leaves stopped false, and stop() leaves the enabled flag alone.
class FakeTrack final : public RtcMediaTrack {
public:
    explicit FakeTrack(QString kind) : m_kind(std::move(kind)) {}
    QString kind() const override { return m_kind; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool isEnabled() const override { return m_enabled; }
    QCoro::Task<> stop() override {
        // The throw is stored in the task and reaches whoever awaits it. stopped stays false, so a
        // test can check that cleanup carries on past a track that would not stop.
        if (failStop) {
            throw RtcError("InvalidStateError: the device is gone");
        }
        stopped = true;
        co_return;
    }
    bool stopped = false;
    bool failStop = false;

private:
    QString m_kind;
    bool m_enabled = true;
};

class FakeStream final : public RtcMediaStream {
public:
    // Video comes first, then audio, so FakeStream(false) is a voice-only stream.
    explicit FakeStream(bool video, bool withAudio = true);
    QList<std::shared_ptr<RtcMediaTrack>> audioTracks() const override;
    QList<std::shared_ptr<RtcMediaTrack>> videoTracks() const override;
    QCoro::Task<> switchCamera() override {
        ++switches;
        co_return;
    }
    QCoro::Task<> dispose() override {
        // The tracks are left as they are. A test can thus tell whether the code stopped them
        // itself or just disposed of the stream.
        disposed = true;
        co_return;
    }
    std::shared_ptr<FakeTrack> audio;
    std::shared_ptr<FakeTrack> video;
    int switches = 0;
    bool disposed = false;
};

// Records what it is given to send ("replaceTrack video", "replaceTrack none").
class FakeSender final : public RtcRtpSender {
public:
    // The log is the operations list of the connection that makes the sender, which puts
    // "replaceTrack" entries in sequence with offers and descriptions.
    FakeSender(QString kind, QStringList& log) : m_kind(std::move(kind)), m_log(log) {}
    QString kind() const override { return m_kind; }
    std::shared_ptr<RtcMediaTrack> track() const override { return sent; }
    QCoro::Task<> replaceTrack(std::shared_ptr<RtcMediaTrack> track) override;
    // Keeps the number of streams, not the streams, so the sender does not extend their lifetime.
    void setStreams(QList<std::shared_ptr<RtcMediaStream>> streams) override { streamCount = int(streams.size()); }
    RtcRtpSendParameters parameters() const override { return sendParameters; }
    QCoro::Task<> setParameters(RtcRtpSendParameters parameters) override;

    // What track() returns. It is null for a sender made by addTransceiver or receive until a
    // track is put in.
    std::shared_ptr<RtcMediaTrack> sent;
    RtcRtpSendParameters sendParameters;
    int streamCount = 0;
    // While set, setParameters throws and sendParameters stays unchanged.
    bool failParameters = false;

private:
    QString m_kind;
    QStringList& m_log;
};

// One media section. It holds its sender by the fake type, so the code under test gets it through
// the interface while a test reaches the fake's fields through fakeSender().
class FakeTransceiver final : public RtcRtpTransceiver {
public:
    FakeTransceiver(QString kind, RtcRtpTransceiverDirection direction, std::shared_ptr<FakeSender> sender)
        : m_kind(std::move(kind)), m_direction(direction), m_sender(std::move(sender)) {}
    QString receiverKind() const override { return m_kind; }
    RtcRtpTransceiverDirection direction() const override { return m_direction; }
    // Takes effect at once, with no negotiation, and decides whether FakePeerConnection::senders()
    // lists the section. It is not logged, so check direction() for it.
    void setDirection(RtcRtpTransceiverDirection direction) override { m_direction = direction; }
    std::shared_ptr<RtcRtpSender> sender() const override { return m_sender; }
    const std::shared_ptr<FakeSender>& fakeSender() const { return m_sender; }

private:
    QString m_kind;
    RtcRtpTransceiverDirection m_direction;
    std::shared_ptr<FakeSender> m_sender;
};

class FakePeerConnection final : public RtcPeerConnection {
public:
    explicit FakePeerConnection(RtcConfiguration configuration) : configuration(std::move(configuration)) {}

    RtcConfiguration configuration;
    // Sections in the order they were made, by addTrack, addTransceiver or receive. None is
    // removed, not even by close or dispose.
    QList<std::shared_ptr<FakeTransceiver>> sections;
    // What getStats answers.
    QList<QJsonObject> stats;
    // getStats fails with this when set.
    std::exception_ptr statsFailure;
    // Includes the requests that ended in statsFailure.
    int statsRequests = 0;
    // Each operation in order: "addTrack audio", "createOffer restart", "setRemote offer",
    // "addCandidate c1", "close", ...
    QStringList operations;

    QCoro::Task<> addTrack(std::shared_ptr<RtcMediaTrack> track, std::shared_ptr<RtcMediaStream> stream) override;
    QCoro::Task<RtcSessionDescription> createOffer(bool iceRestart) override;
    QCoro::Task<RtcSessionDescription> createAnswer() override;
    QCoro::Task<> setLocalDescription(RtcSessionDescription description) override;
    QCoro::Task<> setRemoteDescription(RtcSessionDescription description) override;
    QCoro::Task<> addIceCandidate(RtcIceCandidate candidate) override;
    QCoro::Task<> setConfiguration(RtcConfiguration configuration) override;
    QList<std::shared_ptr<RtcRtpSender>> senders() const override;
    QList<std::shared_ptr<RtcRtpTransceiver>> transceivers() const override;
    QCoro::Task<std::shared_ptr<RtcRtpTransceiver>> addTransceiver(QString kind, RtcRtpTransceiverInit init) override;
    QCoro::Task<QList<QJsonObject>> getStats() override;
    QCoro::Task<> close() override;
    QCoro::Task<> dispose() override;

    // The senders of a kind, in the order they were made.
    QList<std::shared_ptr<FakeSender>> sendersOf(const QString& kind) const;
    // Emits the signal and stores nothing, so repeating a state emits it again.
    void setState(RtcIceConnectionState state) { emit iceConnectionStateChanged(state); }
    void receive(const QString& kind);
    // Acts as if a local candidate had been found. Each one carries the same "0" and 0, whatever
    // sections exist, and nothing is logged.
    void gather(const QString& candidate) { emit iceCandidate(RtcIceCandidate{candidate, QStringLiteral("0"), 0}); }
    // Matches the whole entry: after one plain offer and one restart, count("createOffer") is 1.
    int count(const QString& operation) const { return int(operations.count(operation)); }
};

} // namespace ravolin::test
