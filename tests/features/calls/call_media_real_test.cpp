// Real media on webrtcbin: two sessions in this process, each with its own pipeline and
// test tone, negotiating over a direct link.
#include "media_pair.h"

#include "coturn_server.h"

#include "core/async/completer.h"
#include "core/async/run_task.h"
#include "features/calls/media/gst_call_pipeline.h"
#include "features/calls/media/gst_peer_connection.h"
#include "features/calls/media/gst_web_rtc_stack.h"
#include "features/calls/media/sdp_ice.h"
#include "support/wait_until.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;

// A played level above this is the other side's tone, not silence (dB below full scale).
constexpr double kHeard = -45;
// Below this the played audio is silence.
constexpr double kSilent = -70;

// The names of the elements inside the session's connection that hold what passes until
// the clock reaches its time.
QStringList clockWaitsIn(CallMediaSession& session) {
    auto* connection = dynamic_cast<GstPeerConnection*>(session.peerConnection());
    QStringList waiting;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(connection->webrtc()));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        GObject* element = G_OBJECT(g_value_get_object(&item));
        GParamSpec* sync = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "sync");
        gboolean syncs = FALSE;
        if (sync && sync->value_type == G_TYPE_BOOLEAN) {
            g_object_get(element, "sync", &syncs, nullptr);
        }
        if (syncs) {
            waiting << QString::fromUtf8(GST_OBJECT_NAME(element));
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return waiting;
}

TEST(CallMediaRealTest, AudioFlowsBothWaysMutesAndSurvivesAnIceRestart) {
    auto pair = MediaPair::open(loopbackIce());
    LevelMeter callerHears;
    LevelMeter calleeHears;
    callerHears.watch(*pair->caller);
    calleeHears.watch(*pair->callee);

    QElapsedTimer sinceOffer;
    sinceOffer.start();
    pair->negotiate();
    ASSERT_TRUE(waitUntil([&] { return pair->callerLink == CallLink::connected && pair->calleeLink == CallLink::connected; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return callerHears.latest() > kHeard && calleeHears.latest() > kHeard; }, 10s))
        << callerHears.latest() << " " << calleeHears.latest();
    RecordProperty("firstAudioMs", int(sinceOffer.elapsed()));
    // Live packets leave as soon as they are made.
    for (CallMediaSession* side : {pair->caller.get(), pair->callee.get()}) {
        const QStringList waiting = clockWaitsIn(*side);
        EXPECT_TRUE(waiting.isEmpty()) << waiting.join(u", ").toStdString();
    }

    runTask(pair->caller->setMuted(true));
    EXPECT_TRUE(waitUntil([&] { return calleeHears.latest() < kSilent; }, 5s)) << calleeHears.latest();
    EXPECT_GT(callerHears.latest(), kHeard) << "the callee still sends";
    runTask(pair->caller->setMuted(false));
    EXPECT_TRUE(waitUntil([&] { return calleeHears.latest() > kHeard; }, 5s));

    // The restart goes out on the same connections, with fresh credentials on both sides,
    // and the agents check their pairs anew.
    pair->callerLinks.clear();
    const QJsonObject restartOffer = runTask(pair->caller->createOffer(true), 10s);
    const QJsonObject restartAnswer = runTask(pair->callee->acceptOffer(restartOffer), 10s);
    runTask(pair->caller->applyAnswer(restartAnswer), 10s);
    EXPECT_NE(iceCredentialsOf(restartOffer.value(QStringLiteral("sdp")).toString()), pair->firstOfferCredentials);
    EXPECT_NE(iceCredentialsOf(restartAnswer.value(QStringLiteral("sdp")).toString()), pair->firstAnswerCredentials);
    ASSERT_TRUE(waitUntil([&] { return pair->callerLinks.contains(CallLink::connected); }, 10s));
    EXPECT_EQ(pair->callerLinks.first(), CallLink::connecting);
    EXPECT_TRUE(waitUntil([&] { return callerHears.latest() > kHeard && calleeHears.latest() > kHeard; }, 10s));
}

// The stack's pipeline is opened off the UI thread: calls that ask for it meanwhile get
// the same one, and its playback runs, silent, before any stream comes, for the echo
// cancellers to hear from the start.
TEST(CallMediaRealTest, OnePipelineServesEveryAskerAndItsPlaybackRunsBeforeAnyStream) {
    CallMediaSettings settings;
    settings.audioSink = QStringLiteral("fakesink sync=false async=false");
    auto stack = std::make_shared<GstWebRtcStack>(settings);
    const auto first = share(stack->callPipeline());
    const auto second = share(stack->callPipeline());
    const std::shared_ptr<GstCallPipeline> pipeline = runTask(first.wait(), 10s);
    EXPECT_EQ(runTask(second.wait(), 10s), pipeline);
    EXPECT_EQ(runTask(stack->callPipeline(), 10s), pipeline) << "kept while one lives";

    std::optional<double> played;
    QObject::connect(pipeline.get(), &GstCallPipeline::playedAudioLevel, pipeline.get(), [&](double level) { played = level; });
    ASSERT_TRUE(waitUntil([&] { return played.has_value(); }, 5s));
    EXPECT_LT(*played, kSilent);
}

TEST(CallMediaRealTest, ALongMuteIsNotTakenForABrokenPath) {
    auto pair = MediaPair::open(loopbackIce());
    pair->negotiate();
    ASSERT_TRUE(waitUntil([&] { return pair->calleeLink == CallLink::connected; }, 10s));
    runTask(pair->caller->setMuted(true));
    QList<CallLink> calleeLinks;
    QObject::connect(pair->callee.get(), &CallMediaSession::linkChanged, pair->callee.get(),
                     [&](CallLink link) { calleeLinks << link; });
    // Twice the silence the link tolerates: the muted side's reports keep it up.
    waitUntil([] { return false; }, 20s);
    EXPECT_FALSE(calleeLinks.contains(CallLink::disconnected));
    EXPECT_FALSE(calleeLinks.contains(CallLink::failed));
}

TEST(CallMediaRealTest, ARelayOnlyCallGoesThroughTurnAndRestartsAfterThePathBreaks) {
    CoturnServer turn;
    if (!turn.start()) {
        GTEST_SKIP() << "coturn is not installed (scripts/setup installs it)";
    }
    auto pair = MediaPair::open(turn.relayIce());
    QStringList candidates;
    QObject::connect(pair->caller.get(), &CallMediaSession::localCandidate, pair->caller.get(),
                     [&](const QJsonObject& candidate) { candidates << candidate.value(QStringLiteral("candidate")).toString(); });
    LevelMeter callerHears;
    LevelMeter calleeHears;
    callerHears.watch(*pair->caller);
    calleeHears.watch(*pair->callee);
    pair->negotiate();
    ASSERT_TRUE(waitUntil([&] { return callerHears.latest() > kHeard && calleeHears.latest() > kHeard; }, 20s))
        << callerHears.latest() << " " << calleeHears.latest();
    ASSERT_FALSE(candidates.isEmpty());
    for (const QString& candidate : candidates) {
        EXPECT_TRUE(candidate.contains(QStringLiteral(" typ relay"))) << candidate.toStdString();
    }

    // The relay stops forwarding: the keep-alives go unanswered and the link fails.
    QElapsedTimer sinceBreak;
    sinceBreak.start();
    turn.pause();
    ASSERT_TRUE(waitUntil([&] { return pair->callerLink == CallLink::failed || pair->callerLink == CallLink::disconnected; }, 60s));
    RecordProperty("breakNoticedMs", int(sinceBreak.elapsed()));
    turn.resume();
    pair->callerLinks.clear();
    pair->negotiate(true);
    ASSERT_TRUE(waitUntil([&] { return pair->callerLinks.contains(CallLink::connected); }, 20s));
    calleeHears = LevelMeter();
    calleeHears.watch(*pair->callee);
    EXPECT_TRUE(waitUntil([&] { return calleeHears.latest() > kHeard; }, 10s));
}

} // namespace
} // namespace ravolin::test
