/*
 * Wires the controller to fakes and scripts a server that knows one call. The API callbacks change
 * serverCall and return it, so a later fetch agrees with what was requested before. The helpers
 * start an operation or deliver a frame and then let the fake time settle, which lets a test check
 * the outcome on its next line. A test can replace a callback to delay or fail one request.
 */
#include "call_controller_fixture.h"

#include "core/async/detach.h"
#include "features/calls/call_signal_channel.h"

namespace ravolin::test {

using namespace Qt::StringLiterals;

CallControllerTest::CallControllerTest() {
    // Reads serverCall and ice when the request comes, not now: a test that resets ice before
    // placing a call gets a response without servers.
    api->onStart = [this](qint64, CallKind kind) {
        serverCall = directCall(u"c1"_s, kMe, kOther);
        serverCall.kind = kind;
        return completedWith(DirectCallResponse{serverCall, ice});
    };
    api->onFetch = [this](const QString&) { return completedWith(DirectCallResponse{serverCall, ice}); };
    api->onAnswer = [this](const QString&) {
        serverCall.state = CallState::active;
        return completedWith(DirectCallResponse{serverCall, ice});
    };
    api->onDecline = [this](const QString&) {
        serverCall.state = CallState::ended;
        serverCall.endReason = CallEndReason::declined;
        return completedWith(serverCall);
    };
    api->onHangup = [this](const QString&) {
        serverCall.state = CallState::ended;
        serverCall.endReason = CallEndReason::hangup;
        return completedWith(serverCall);
    };
    CallController::Collaborators collaborators;
    collaborators.myUserId = kMe;
    collaborators.api = api;
    collaborators.channel = std::make_shared<CallSignalChannel>(channel);
    collaborators.mediaOpener = std::make_shared<CallMediaOpener>(stack, time);
    collaborators.peerLookup = [](qint64 roomId, qint64 userId) -> std::optional<CallPeer> {
        // Room 7 is the one placeCall uses; another room gives no peer.
        if (roomId != 7) {
            return std::nullopt;
        }
        return CallPeer{userId, u"Saraa"_s, std::nullopt, false};
    };
    collaborators.systemUi = systemUi;
    // The media opener, timers and clock share one fake time, so a single advance moves their
    // limits together.
    collaborators.timers = time;
    collaborators.clock = time;
    controller = std::make_shared<CallController>(collaborators);
    QObject::connect(controller.get(), &CallController::changed, [this] { ++changes; });
}

CallControllerTest::~CallControllerTest() {
    // The controller goes first, so that work it leaves queued runs while the fakes still exist.
    controller.reset();
    time->settle();
}

void CallControllerTest::run(QCoro::Task<> operation) {
    detach(std::move(operation), u"test: controller operation"_s);
    time->settle();
}

void CallControllerTest::placeCall(CallKind kind) {
    run(controller->startCall(kind, CallPeer::ofUserId(kOther), 7));
}

void CallControllerTest::calleeAnswers() {
    // Set before the frame is delivered, so a fetch made afterwards sees the call active too.
    serverCall.state = CallState::active;
    channel->deliver(QJsonObject{{u"type"_s, u"call.answered"_s}, {u"call"_s, callJson(serverCall.id, kMe, kOther, u"ACTIVE"_s)}});
    time->settle();
}

void CallControllerTest::ring(const QString& id) {
    serverCall = directCall(id, kOther, kMe);
    channel->deliver(QJsonObject{{u"type"_s, u"call.ringing"_s}, {u"call"_s, callJson(id, kOther, kMe)}});
    time->settle();
}

void CallControllerTest::answerIncoming() {
    ring();
    run(controller->answer());
}

void CallControllerTest::link(RtcIceConnectionState state) {
    // Needs a connection to exist already; the newest one changes state.
    stack->last().setState(state);
    // Runs what is due now, such as a restart at once.
    time->advance(std::chrono::milliseconds(0));
}

QJsonObject CallControllerTest::signalFrame(const QString& callId, const QString& signal, const QJsonObject& payload) const {
    return QJsonObject{{u"type"_s, u"call.signal"_s}, {u"callId"_s, callId}, {u"signal"_s, signal}, {u"payload"_s, payload}};
}

} // namespace ravolin::test
