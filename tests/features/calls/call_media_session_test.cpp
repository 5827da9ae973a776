// The media session's own rules over a fake WebRTC stack.
#include "call_fakes.h"

#include "core/async/run_task.h"
#include "core/util/error.h"
#include "features/calls/call_media_opener.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

class CallMediaSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<CallMediaSession> open(bool video = false) {
        CallMediaOpener opener(stack, std::make_shared<QtTimerFactory>());
        return runTask(opener.open(video));
    }

    std::shared_ptr<FakeWebRtcStack> stack = std::make_shared<FakeWebRtcStack>();
    LogCapture log;
};

TEST_F(CallMediaSessionTest, AConnectionThatComesAfterTheCloseIsClosedAndRefused) {
    const auto session = open();
    runTask(session->close());
    try {
        runTask(session->connect(testIce()));
        FAIL() << "connected after the close";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), u"closed"_s);
    }
    ASSERT_EQ(stack->connections.size(), 1);
    EXPECT_EQ(stack->last().operations, (QStringList{u"close"_s, u"dispose"_s}));
    EXPECT_FALSE(session->hasPeerConnection());
}

TEST_F(CallMediaSessionTest, NegotiatingWithoutAConnectionFailsNotConnected) {
    const auto session = open();
    for (auto step : std::initializer_list<std::function<QCoro::Task<>()>>{
             [&]() -> QCoro::Task<> { co_await session->createOffer(); },
             [&]() -> QCoro::Task<> { co_await session->applyAnswer(QJsonObject{{u"type"_s, u"answer"_s}}); },
         }) {
        try {
            runTask(step());
            ADD_FAILURE() << "no failure";
        } catch (const StateError& error) {
            EXPECT_EQ(error.message(), u"not connected"_s);
        }
    }
    // Before a remote description, candidates are kept rather than refused.
    runTask(session->addRemoteCandidate(QJsonObject{{u"candidate"_s, u"candidate:1"_s}}));
    EXPECT_EQ(session->pendingRemoteCandidates(), 1);
}

TEST_F(CallMediaSessionTest, ClosingRunsEveryStepOnceAndLogsAFailingOne) {
    const auto session = open(true);
    runTask(session->connect(testIce()));
    auto* stream = dynamic_cast<FakeStream*>(session->localStream().get());
    stream->audio->failStop = true;
    runTask(session->close());
    runTask(session->close());
    EXPECT_TRUE(log.contains(u"call: track not closed (RtcError)"_s)) << log.joined().toStdString();
    EXPECT_TRUE(stream->video->stopped) << "the next step still ran";
    EXPECT_TRUE(stream->disposed);
    EXPECT_EQ(stack->last().count(u"close"_s), 1);
    EXPECT_EQ(stack->last().count(u"dispose"_s), 1);
    EXPECT_EQ(stack->last().operations.first(2), (QStringList{u"addTrack audio"_s, u"addTrack video"_s}));
}

TEST_F(CallMediaSessionTest, TheConnectionUsesTheCallsIceServers) {
    const auto session = open();
    const IceConfig relay{{u"turn:127.0.0.1:3478"_s}, u"u"_s, u"p"_s, true};
    runTask(session->connect(relay));
    const RtcConfiguration& configuration = stack->last().configuration;
    ASSERT_EQ(configuration.iceServers.size(), 1);
    EXPECT_EQ(configuration.iceServers.first().urls, relay.urls);
    EXPECT_EQ(configuration.iceTransportPolicy, RtcIceTransportPolicy::relay);
    EXPECT_EQ(configuration.bundlePolicy, RtcBundlePolicy::maxBundle);
    EXPECT_EQ(configuration.sdpSemantics, u"unified-plan"_s);
}

} // namespace
} // namespace ravolin::test
