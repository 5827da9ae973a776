/*
 * Feeds a watchdog hand-made reply signals and fake time, and checks which stage's limit aborts
 * the reply and when. The rig owns the reply the watchdog points to, so each test creates the rig
 * first and it outlives the watchdog.
 */
#include "core/net/reply_watchdog.h"
#include "support/fake_time.h"

#include <gtest/gtest.h>

#include <QNetworkReply>

using namespace ravolin;
using namespace std::chrono_literals;

namespace {

// A reply whose progress the test reports itself; the stall arithmetic needs no network.
class ScriptedReply final : public QNetworkReply {
public:
    ScriptedReply() { open(QIODevice::ReadOnly); }
    // Only records the call and marks the reply finished; no finished signal is emitted.
    void abort() override {
        aborted = true;
        setFinished(true);
    }
    bool aborted = false;

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

struct WatchdogRig {
    test::FakeTime time;
    ScriptedReply reply;

    std::unique_ptr<ReplyWatchdog> watch(qint64 bodySize) {
        return std::make_unique<ReplyWatchdog>(&reply, HttpTimeouts{10s, 20s, 20s, 5min}, time, time, bodySize, kMaxJsonResponseBytes);
    }
};

} // namespace

TEST(ReplyWatchdog, AStallIsMeasuredFromTheLastProgressOfItsStage) {
    WatchdogRig rig;
    auto watchdog = rig.watch(0);
    // With a body size of 0 there is nothing to upload, so the stage goes straight to receiving.
    emit rig.reply.requestSent();
    EXPECT_EQ(watchdog->stage(), HttpStage::receiving);
    rig.time.advance(15s);
    // The headers arrive at 15 s and restart the 20 s limit, so the abort comes at 35 s, not at 20
    // s.
    emit rig.reply.metaDataChanged();
    rig.time.advance(19999ms);
    EXPECT_FALSE(rig.reply.aborted);
    rig.time.advance(1ms);
    EXPECT_TRUE(rig.reply.aborted);
    EXPECT_EQ(watchdog->abortReason(), HttpFailureType::receiveTimeout);
}

TEST(ReplyWatchdog, ABodyIsSentUnderTheSendTimeoutAndStagesNeverGoBack) {
    WatchdogRig rig;
    auto watchdog = rig.watch(1000);
    rig.time.advance(9s);
    emit rig.reply.requestSent();
    EXPECT_EQ(watchdog->stage(), HttpStage::sending);
    // The connect timeout is over: 2 s later it is the send timeout that counts.
    rig.time.advance(2s);
    EXPECT_FALSE(rig.reply.aborted);
    // Sending began at 9 s and would time out at 29 s. This progress at 11 s moves the limit to 31
    // s, so the reply survives the check at 30 s.
    emit rig.reply.uploadProgress(400, 400);
    rig.time.advance(19s);
    EXPECT_FALSE(rig.reply.aborted);
    emit rig.reply.uploadProgress(1000, 1000);
    EXPECT_EQ(watchdog->stage(), HttpStage::receiving);
    // A late, smaller report must not bring the send stage back. Receiving began at 30 s, so the
    // abort is due at 50 s.
    emit rig.reply.uploadProgress(500, 500);
    EXPECT_EQ(watchdog->stage(), HttpStage::receiving);
    rig.time.advance(19999ms);
    EXPECT_FALSE(rig.reply.aborted);
    rig.time.advance(1ms);
    EXPECT_EQ(watchdog->abortReason(), HttpFailureType::receiveTimeout);
}

TEST(ReplyWatchdog, AFinishedReplyIsNeverAborted) {
    WatchdogRig rig;
    auto watchdog = rig.watch(0);
    watchdog->stop();
    // One minute is longer than the connect, send and receive limits, so any of them still running
    // would show.
    rig.time.advance(1min);
    EXPECT_FALSE(rig.reply.aborted);
    EXPECT_FALSE(watchdog->abortReason());
}
