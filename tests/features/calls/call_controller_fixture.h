#pragma once

#include "call_fakes.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_media_opener.h"
#include "support/fake_time.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <memory>

namespace ravolin::test {

// A controller for user 1 on fake time, with a scripted API whose server knows one call
// at a time (serverCall), a fake socket and fake media.
class CallControllerTest : public ::testing::Test {
protected:
    static constexpr qint64 kMe = 1;
    static constexpr qint64 kOther = 2;

    CallControllerTest();
    ~CallControllerTest() override;

public:

    // Runs an operation of the controller without waiting for it, then settles.
    void run(QCoro::Task<> operation);
    void advance(std::chrono::milliseconds by) { time->advance(by); }

    // The outgoing call "c1" placed and, when answered, answered by the callee.
    void placeCall(CallKind kind = CallKind::voice);
    void calleeAnswers();
    // The incoming call "c9" rings here.
    void ring(const QString& id = QStringLiteral("c9"));
    // The incoming call "c9" answered here.
    void answerIncoming();
    // The link of the media session's connection.
    void link(RtcIceConnectionState state);
    QJsonObject signalFrame(const QString& callId, const QString& signal, const QJsonObject& payload = {}) const;

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::shared_ptr<FakeCallsApi> api = std::make_shared<FakeCallsApi>();
    std::shared_ptr<FakeFrameChannel> channel = std::make_shared<FakeFrameChannel>();
    std::shared_ptr<FakeSystemCallUi> systemUi = std::make_shared<FakeSystemCallUi>();
    std::shared_ptr<FakeWebRtcStack> stack = std::make_shared<FakeWebRtcStack>();
    DirectCall serverCall;
    std::optional<IceConfig> ice = testIce();
    int changes = 0;
    LogCapture log;
    std::shared_ptr<CallController> controller;
};

} // namespace ravolin::test
