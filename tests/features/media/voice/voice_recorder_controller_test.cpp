/*
 * Drives the voice recorder controller as a press, a drag or the app's lifecycle would, against a
 * fake recorder and a clock the tests advance by hand. A recording goes from starting to holding
 * or locked, perhaps to stopped, and ends in idle with a sent attachment, a reported problem or a
 * silent discard. Tests compare the recorder's calls, the sent and problems lists and the files
 * left in the outbox folder, since a recording that is not sent must leave no file. Gates suspend
 * the recorder's permission, start or stop, so that a test can act in between.
 */
#include "core/async/detach.h"
#include "core/async/run_task.h"
#include "features/media/voice/voice_levels.h"
#include "features/media/voice/voice_recorder_controller.h"
#include "support/log_capture.h"
#include "support/wait_until.h"
#include "voice_fakes.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

// The base class is built before this constructor runs, so the controller already exists when
// changed is connected.
class VoiceRecorderTest : public ::testing::Test, protected FakeVoiceRecording {
protected:
    VoiceRecorderTest() {
        QObject::connect(controller.get(), &VoiceRecorderController::changed, [this] { ++notifications; });
    }

    void run(QCoro::Task<> task) { runTask(std::move(task)); }

    // Presses, waits for the recording and holds it for length.
    void holdFor(std::chrono::milliseconds length) {
        run(controller->start());
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on
        // without the time having been advanced.
        ASSERT_EQ(state(), VoiceRecordState::holding);
        time->advance(length);
    }
    void lockFor(std::chrono::milliseconds length) {
        run(controller->start());
        // 80 up is just far enough to lock; 79 leaves the recording held.
        controller->drag(0, -80);
        ASSERT_EQ(state(), VoiceRecordState::locked);
        time->advance(length);
    }

    int notifications = 0;
};

} // namespace

TEST_F(VoiceRecorderTest, AHeldRecordingIsSentWithItsLengthFromTheFileAndItsWaveform) {
    run(controller->start());
    ASSERT_EQ(state(), VoiceRecordState::holding);
    EXPECT_EQ(recorder->amplitudeInterval, 50ms);
    for (const double decibels : {-60.0, -25.0, 0.0, -10.0}) {
        recorder->sendAmplitude(decibels);
    }
    // Minus 50 to 0 dB maps onto 0 to 255: -60 is clamped to 00, -25 gives 127.5, rounded to 80
    // hex, 0 gives ff, and -10 gives 204, which is cc.
    EXPECT_EQ(controller->levels(), QByteArray::fromHex("0080ffcc"));
    time->advance(2300ms);
    EXPECT_EQ(controller->elapsed(), 2300ms);
    const QString path = *controller->path();
    // The recorder writes straight into the outbox folder, so sending hands over the same path and
    // no copy is made.
    EXPECT_EQ(QFileInfo(path).dir().path(), outbox.path());
    EXPECT_TRUE(path.endsWith(QStringLiteral(".m4a")));

    // The file's header wins over the time the press lasted.
    recorder->headerMs = 2000;
    run(controller->release());
    EXPECT_EQ(state(), VoiceRecordState::idle);
    ASSERT_EQ(sent.size(), 1);
    const PreparedAttachment& voice = sent.first();
    EXPECT_EQ(voice.kind, ChatMediaKind::audio);
    EXPECT_EQ(voice.mime, QStringLiteral("audio/mp4"));
    EXPECT_EQ(voice.path, path);
    EXPECT_EQ(voice.size, QFileInfo(path).size());
    EXPECT_EQ(voice.durationMs, 2000);
    EXPECT_EQ(voice.waveform, voiceWaveformBars(controller->levels()));
    EXPECT_FALSE(voice.name || voice.width || voice.thumbPath);
    EXPECT_TRUE(problems.isEmpty());
    // A single stop and no cancel: a cancel here would belong to a recording that is thrown away.
    EXPECT_EQ(recorder->calls, QStringList({"permission", "start", "stop"}));
    // The file stays for the outbox.
    EXPECT_EQ(outboxFiles().size(), 1);
}

TEST_F(VoiceRecorderTest, TheLengthLimitsDecideWhatIsSent) {
    // The limit is one second, measured by the header's length if it has one and by the held time
    // otherwise. So 1000 passes and 999 does not, a header of 0 falls back to the held 2500 ms,
    // and a header of 200 ms rejects even a press of five seconds. Locked recordings report their
    // own problem.
    const struct {
        const char* what;
        bool locked;
        std::chrono::milliseconds held;
        std::optional<quint32> headerMs;
        // Each row sets either durationMs or problem. A row without durationMs needs a problem,
        // because the check dereferences it.
        std::optional<qint64> durationMs;
        std::optional<VoiceProblem> problem;
    } cases[] = {
        {"a press of 0.4 s", false, 400ms, std::nullopt, std::nullopt, VoiceProblem::tooShort},
        {"hands-free for 0.6 s", true, 600ms, std::nullopt, std::nullopt, VoiceProblem::lockedTooShort},
        {"a header of exactly 1 s", false, 1400ms, 1000, 1000, std::nullopt},
        {"a header of 0.999 s", false, 1400ms, 999, std::nullopt, VoiceProblem::tooShort},
        {"no length in the header: the held time", false, 2500ms, 0, 2500, std::nullopt},
        {"a header that says 0.2 s of a long press", true, 5000ms, 200, std::nullopt, VoiceProblem::lockedTooShort},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // The rows share one controller and one recorder, so what the last row sent or reported
        // has to go first.
        sent.clear();
        problems.clear();
        recorder->headerMs = item.headerMs;
        if (item.locked) {
            lockFor(item.held);
            run(controller->stopAndSend());
        } else {
            holdFor(item.held);
            run(controller->release());
        }
        EXPECT_EQ(state(), VoiceRecordState::idle);
        if (item.durationMs) {
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(sent.first().durationMs, item.durationMs);
            // A sent file stays for the outbox. It is removed here so that the check below finds
            // only files the controller failed to delete.
            QFile::remove(sent.first().path);
        } else {
            EXPECT_TRUE(sent.isEmpty());
            EXPECT_EQ(problems, QList<VoiceProblem>({*item.problem}));
        }
        EXPECT_TRUE(outboxFiles().isEmpty());
    }
}

TEST_F(VoiceRecorderTest, FilesOverTwoMebibytesOrWithNothingInThemAreNotSent) {
    LogCapture log;
    // The size limit is 2 * 1024 * 1024 = 2097152 bytes and is inclusive: one byte more is too
    // big. An empty result and a failing stop both count as failed.
    const struct {
        const char* what;
        qint64 size;
        bool keepsNothing;
        bool stopFails;
        std::optional<VoiceProblem> problem;
    } cases[] = {
        {"2097152 bytes", 2097152, false, false, std::nullopt},
        {"2097153 bytes", 2097153, false, false, VoiceProblem::tooBig},
        {"nothing recorded", 0, true, false, VoiceProblem::failed},
        {"a stop that fails", 0, false, true, VoiceProblem::failed},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        sent.clear();
        problems.clear();
        recorder->fileSize = item.size;
        recorder->stopKeepsNothing = item.keepsNothing;
        recorder->stopFails = item.stopFails;
        // Three seconds is well over the shortest length, so only the size or the stop can reject
        // the recording.
        holdFor(3s);
        run(controller->release());
        if (item.problem) {
            EXPECT_TRUE(sent.isEmpty());
            EXPECT_EQ(problems, QList<VoiceProblem>({*item.problem}));
        } else {
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(sent.first().size, item.size);
            QFile::remove(sent.first().path);
        }
        EXPECT_TRUE(outboxFiles().isEmpty());
    }
    EXPECT_TRUE(log.contains(QStringLiteral("voice: recording did not stop (VoiceRecorderError)"))) << log.joined().toStdString();
}

TEST_F(VoiceRecorderTest, SlidingLeftCancelsAndSlidingUpLocks) {
    // Cancelling takes 120 to the left and locking 80 upwards. The first row is one short of
    // cancelling, so it locks. The second reaches both distances, and cancelling wins. The third
    // is one short of locking, and moves to the right or down do nothing.
    const struct {
        qreal dx;
        qreal dy;
        VoiceRecordState after;
    } cases[] = {
        {-119, -80, VoiceRecordState::locked},
        {-120, -200, VoiceRecordState::idle},
        {-50, -79, VoiceRecordState::holding},
        {40, 60, VoiceRecordState::holding},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2").arg(item.dx).arg(item.dy).toStdString());
        recorder->calls.clear();
        holdFor(2s);
        controller->drag(item.dx, item.dy);
        // A cancelled recording loses its file only after the drag has returned, so this waits for
        // it. In the other rows the file has to be there still.
        ASSERT_TRUE(waitUntil([&] { return outboxFiles().isEmpty() == (item.after == VoiceRecordState::idle); }));
        EXPECT_EQ(state(), item.after);
        // A locked recording ignores the press ending.
        run(controller->release());
        if (item.after == VoiceRecordState::idle) {
            EXPECT_EQ(recorder->calls, QStringList({"permission", "start", "cancel"}));
        } else if (item.after == VoiceRecordState::locked) {
            EXPECT_EQ(state(), VoiceRecordState::locked);
            run(controller->cancel());
        }
        // The sent list keeps its entries from earlier rows; removing a file that is already gone
        // does no harm.
        for (const auto& voice : sent) {
            QFile::remove(voice.path);
        }
        EXPECT_TRUE(outboxFiles().isEmpty());
        EXPECT_EQ(state(), VoiceRecordState::idle);
    }
    // The only problem came from the release of the short held recordings: none.
    EXPECT_TRUE(problems.isEmpty());
}

TEST_F(VoiceRecorderTest, PressesThatEndOrMoveBeforeTheRecorderStartsCountOnceItHas) {
    // Let go before the microphone answered: nothing started.
    recorder->permissionGate.emplace();
    detach(controller->start(), QStringLiteral("start"));
    EXPECT_EQ(state(), VoiceRecordState::starting);
    run(controller->release());
    // The gate is opened before it is reset, so the waiting press goes on and the next one is not
    // held up.
    recorder->permissionGate->complete();
    recorder->permissionGate.reset();
    ASSERT_TRUE(waitUntil([&] { return state() == VoiceRecordState::idle; }));
    EXPECT_EQ(problems, QList<VoiceProblem>({VoiceProblem::tooShort}));
    // The release came while permission was pending, so the recorder must never have been started.
    EXPECT_EQ(recorder->calls, QStringList({"permission"}));

    // A quick swipe up while the recorder starts locks once it records.
    recorder->startGate.emplace();
    detach(controller->start(), QStringLiteral("start"));
    // The first press left one call; this one adds permission and start, which makes three. The
    // recorder is now waiting inside start.
    ASSERT_TRUE(waitUntil([&] { return recorder->calls.size() == 3; }));
    // 120 up is past the locking distance and 10 left is far from cancelling. The drag has to be
    // remembered, as no recording exists to lock yet.
    controller->drag(-10, -120);
    recorder->startGate->complete();
    recorder->startGate.reset();
    ASSERT_TRUE(waitUntil([&] { return state() == VoiceRecordState::locked; }));
    run(controller->cancel());

    // A press let go while starting ends as soon as it records.
    problems.clear();
    recorder->startGate.emplace();
    detach(controller->start(), QStringLiteral("start"));
    // Four calls are behind us: permission, then permission, start and cancel. This press brings
    // permission and start, six in all.
    ASSERT_TRUE(waitUntil([&] { return recorder->calls.size() == 6; }));
    // A press taken away by the system counts like a release: the recording that starts afterwards
    // is ended and reported as too short.
    run(controller->pointerCancelled());
    recorder->startGate->complete();
    recorder->startGate.reset();
    ASSERT_TRUE(waitUntil([&] { return !problems.isEmpty(); }));
    EXPECT_EQ(problems, QList<VoiceProblem>({VoiceProblem::tooShort}));
    EXPECT_EQ(state(), VoiceRecordState::idle);
    EXPECT_TRUE(outboxFiles().isEmpty());
}

TEST_F(VoiceRecorderTest, TheLongestRecordingIsSentByItselfAndTheNextPressStartsAnother) {
    // The header claims 301 s, one more than the longest recording, so the sent length must be cut
    // to 300 s.
    recorder->headerMs = 301'000;
    holdFor(300s);
    // Nobody releases the press: reaching 300 s alone stops and sends the recording.
    ASSERT_TRUE(waitUntil([&] { return !sent.isEmpty(); }));
    EXPECT_EQ(state(), VoiceRecordState::idle);
    EXPECT_EQ(sent.first().durationMs, 300'000);
    // The elapsed time stays after sending and is reset only by the next start.
    EXPECT_EQ(controller->elapsed(), 300s);

    run(controller->start());
    EXPECT_EQ(state(), VoiceRecordState::holding);
    EXPECT_EQ(controller->elapsed(), 0ms);
    EXPECT_TRUE(controller->levels().isEmpty());
}

TEST_F(VoiceRecorderTest, ARefusedMissingOrBrokenMicrophoneSendsNothingAndLeavesNoFile) {
    LogCapture log;
    // A permission request that fails counts as a refusal even though permitted is true. A null
    // line means that the row checks no log entry.
    const struct {
        const char* what;
        bool permitted;
        bool permissionFails;
        bool startFails;
        VoiceProblem problem;
        const char* line;
    } cases[] = {
        {"refused", false, false, false, VoiceProblem::denied, nullptr},
        {"no answer", true, true, false, VoiceProblem::denied, "voice: microphone permission failed (VoiceRecorderError)"},
        {"no sound", true, false, true, VoiceProblem::failed, "voice: recording did not start (VoiceRecorderError)"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        problems.clear();
        recorder->permitted = item.permitted;
        recorder->permissionFails = item.permissionFails;
        recorder->startFails = item.startFails;
        run(controller->start());
        // The file of a failed start may be deleted after start has returned, so this waits
        // instead of checking once.
        ASSERT_TRUE(waitUntil([&] { return outboxFiles().isEmpty(); }));
        EXPECT_EQ(state(), VoiceRecordState::idle);
        EXPECT_EQ(problems, QList<VoiceProblem>({item.problem}));
        if (item.line) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(item.line))) << log.joined().toStdString();
        }
    }
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(VoiceRecorderTest, AccessibilityTapRecordsHandsFree) {
    // Started with true, the recording is locked at once, without a drag, because a tap has no
    // press to hold.
    run(controller->start(true));
    EXPECT_EQ(state(), VoiceRecordState::locked);
    time->advance(1500ms);
    run(controller->stopAndSend());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().durationMs, 1500);

    // Paused while the tap's recorder starts: nothing is kept.
    recorder->startGate.emplace();
    detach(controller->start(true), QStringLiteral("start"));
    ASSERT_TRUE(waitUntil([&] { return recorder->calls.count(QStringLiteral("start")) == 2; }));
    // There is no recording to keep yet, so the pause has to be remembered and the recorder
    // cancelled as soon as its start returns.
    run(controller->onAppPaused());
    recorder->startGate->complete();
    ASSERT_TRUE(waitUntil([&] { return recorder->calls.endsWith(QStringLiteral("cancel")); }));
    // The one file left belongs to the message sent above; the second recording's file has to be
    // gone.
    ASSERT_TRUE(waitUntil([&] { return outboxFiles().size() == 1; }));
    EXPECT_EQ(state(), VoiceRecordState::idle);
}

TEST_F(VoiceRecorderTest, LeavingTheAppKeepsAHandsFreeRecordingUntilItIsSentOrDeleted) {
    // Held: discarded.
    holdFor(2s);
    // A held press cannot go on in the background. The discard is silent: no problem is reported,
    // although nothing is sent.
    run(controller->onAppPaused());
    EXPECT_EQ(state(), VoiceRecordState::idle);
    EXPECT_TRUE(outboxFiles().isEmpty());
    EXPECT_TRUE(problems.isEmpty());

    // Hands-free: stopped with the time and waveform frozen, then sent without a second stop.
    recorder->calls.clear();
    lockFor(1800ms);
    // One reading, so that the frozen waveform has something to keep.
    recorder->sendAmplitude(-5);
    run(controller->onAppPaused());
    EXPECT_EQ(state(), VoiceRecordState::stopped);
    // Ten more seconds must not count: the recorder has stopped, so the length stays at 1800 ms.
    time->advance(10s);
    EXPECT_EQ(controller->elapsed(), 1800ms);
    EXPECT_EQ(controller->levels().size(), 1);
    run(controller->stopAndSend());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().durationMs, 1800);
    // The file was finished when the app was left, so sending uses it as it is. A second stop
    // would reach a recorder that is no longer recording.
    EXPECT_EQ(recorder->calls, QStringList({"permission", "start", "stop"}));

    // Stopped, then deleted: the recorder is not cancelled again.
    recorder->calls.clear();
    lockFor(2s);
    run(controller->onAppPaused());
    run(controller->cancel());
    EXPECT_EQ(recorder->calls, QStringList({"permission", "start", "stop"}));
    // Only the file of the message sent before remains; the deleted recording's file is gone.
    EXPECT_EQ(outboxFiles(), QStringList({QFileInfo(sent.first().path).fileName()}));
}

TEST_F(VoiceRecorderTest, ARecordingIsHeldFromTheOutboxSweepUntilItIsHandedOverOrDeleted) {
    const struct {
        const char* what;
        // The lambdas' parameter is the controller; where they capture this, its name hides the
        // fixture's fake recorder. The disposing row has to stay last, since the rows share one
        // controller.
        std::function<void(VoiceRecorderController&)> end;
        bool handedOver;
    } cases[] = {
        {"sent", [this](VoiceRecorderController& recorder) { run(recorder.stopAndSend()); }, true},
        {"deleted", [this](VoiceRecorderController& recorder) { run(recorder.cancel()); }, false},
        {"disposed with its screen", [](VoiceRecorderController& recorder) { recorder.dispose(); }, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        sent.clear();
        heldWhenSent.clear();
        lockFor(2s);
        const QString path = *controller->path();
        // The hold begins with the recording, before any message refers to the file; without it a
        // sweep could delete the file as an orphan.
        EXPECT_TRUE(holds->isHeld(path)) << "while recording";
        // Stopped hands-free while the room is covered: it may wait for Send for hours.
        run(controller->onAppPaused());
        ASSERT_EQ(state(), VoiceRecordState::stopped);
        time->advance(3h);
        EXPECT_TRUE(holds->isHeld(path));
        item.end(*controller);
        // The sent row expects one true: the file was still held at the moment it was handed over,
        // so there is no gap in which a sweep could take it.
        EXPECT_EQ(heldWhenSent, item.handedOver ? QList<bool>{true} : QList<bool>{});
        // The message that took it over, or nothing, keeps it from now on.
        EXPECT_FALSE(holds->isHeld(path));
    }
}

TEST_F(VoiceRecorderTest, AHandsFreeRecordingThatCannotBeStoppedWhenLeavingIsDeleted) {
    LogCapture log;
    // The stop either throws or returns without a recording. Both end in a deleted file and one
    // reported problem, and the differing error names in the log tell the two apart.
    const struct {
        bool stopFails;
        const char* line;
    } cases[] = {
        {true, "voice: recording not kept (VoiceRecorderError)"},
        {false, "voice: recording not kept (StateError)"},
    };
    for (const auto& item : cases) {
        problems.clear();
        recorder->stopFails = item.stopFails;
        // Exactly one of the two faults is active in a row.
        recorder->stopKeepsNothing = !item.stopFails;
        lockFor(2s);
        run(controller->onAppPaused());
        EXPECT_EQ(state(), VoiceRecordState::idle);
        EXPECT_EQ(problems, QList<VoiceProblem>({VoiceProblem::failed}));
        EXPECT_TRUE(log.contains(QString::fromUtf8(item.line))) << log.joined().toStdString();
        EXPECT_TRUE(outboxFiles().isEmpty());
    }
}

TEST_F(VoiceRecorderTest, APressDuringTheLastStopWaitsForItAndRecordsOnItsOwn) {
    holdFor(2s);
    // Holds the recorder inside stop, so the second press arrives while the first file is still
    // being finished.
    recorder->stopGate.emplace();
    detach(controller->release(), QStringLiteral("release"));
    // The idle row shows at once, while the recorder still finishes the file.
    EXPECT_EQ(state(), VoiceRecordState::idle);
    detach(controller->start(), QStringLiteral("start"));
    EXPECT_EQ(state(), VoiceRecordState::starting);
    // Lets pending work run, so that a second press that did not wait for the stop would show up
    // in the calls.
    time->settle();
    EXPECT_EQ(recorder->calls, QStringList({"permission", "start", "stop"}));

    recorder->stopGate->complete();
    recorder->stopGate.reset();
    ASSERT_TRUE(waitUntil([&] { return state() == VoiceRecordState::holding; }));
    ASSERT_TRUE(waitUntil([&] { return !sent.isEmpty(); }));
    // The second press asks for permission only after the first stop has ended, so the two
    // recordings never overlap in the recorder.
    EXPECT_EQ(recorder->calls, QStringList({"permission", "start", "stop", "permission", "start"}));
    EXPECT_EQ(sent.first().durationMs, 2000);
    // The controller's path already belongs to the new recording, while the sent attachment keeps
    // the first one.
    EXPECT_NE(*controller->path(), sent.first().path);
}

TEST_F(VoiceRecorderTest, ReadingsAndTicksNotifyWhileRecording) {
    run(controller->start());
    const int atStart = notifications;
    recorder->sendAmplitude(-20);
    recorder->sendAmplitude(-30);
    // Each reading notifies by itself, without waiting for a tick of the clock.
    EXPECT_EQ(notifications, atStart + 2);
    time->advance(1s);
    // Two readings and ten ticks make twelve, so the elapsed time is refreshed every 100 ms.
    EXPECT_EQ(notifications, atStart + 12);
    EXPECT_EQ(controller->elapsed(), 1000ms);
}

TEST_F(VoiceRecorderTest, DisposingCancelsTheRecordingAndDeletesItsFile) {
    holdFor(2s);
    // Counted before dispose, so dispose itself must not notify either, nor may the late reading
    // and the ticks that follow.
    const int before = notifications;
    controller->dispose();
    ASSERT_TRUE(waitUntil([&] { return outboxFiles().isEmpty(); }));
    EXPECT_EQ(recorder->calls, QStringList({"permission", "start", "cancel"}));
    recorder->sendAmplitude(-3);
    time->advance(1s);
    EXPECT_EQ(notifications, before);
    EXPECT_TRUE(sent.isEmpty() && problems.isEmpty());
}

TEST_F(VoiceRecorderTest, DisposingWhileTheRecorderStartsCancelsItOnceStarted) {
    recorder->startGate.emplace();
    detach(controller->start(), QStringLiteral("start"));
    ASSERT_TRUE(waitUntil([&] { return recorder->calls.size() == 2; }));
    // Destroys the controller while its start is still waiting at the gate. What runs after the
    // gate opens may use only state that outlives the controller, yet it still has to cancel the
    // recorder and delete the file.
    controller.reset();
    recorder->startGate->complete();
    ASSERT_TRUE(waitUntil([&] { return recorder->calls.size() == 3; }));
    EXPECT_EQ(recorder->calls.last(), QStringLiteral("cancel"));
    ASSERT_TRUE(waitUntil([&] { return outboxFiles().isEmpty(); }));
    // With its screen gone there is nobody to tell, so the ended start reports no problem.
    EXPECT_TRUE(problems.isEmpty());
}
