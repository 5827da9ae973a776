/*
 * Takes one voice recording from the press to a sent or deleted file. start() asks for permission
 * and a folder, starts the recorder and enters holding or locked; release(), stopAndSend() or
 * tick() then lead to finish(), while cancel() discards. Both endings move the path out of m_path,
 * return to idle and hand the slow work to free functions that own copies, so it can outlive the
 * controller. Input that arrives during starting is kept in m_held and the drag offsets, which
 * start() reads after its waits. Waits that must not continue after dispose() go through
 * m_lifetime.guard.
 */
#include "features/media/voice/voice_recorder_controller.h"

#include "core/async/detach.h"
#include "core/async/worker_pool.h"
#include "core/util/log.h"
#include "features/media/temporary_files.h"
#include "features/media/voice/mp4_duration.h"
#include "features/media/voice/voice_levels.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>

namespace ravolin {

namespace {

using namespace std::chrono;

const QString kMime = QStringLiteral("audio/mp4");

bool isRecording(VoiceRecordState state) {
    return state == VoiceRecordState::holding || state == VoiceRecordState::locked;
}

// Cancels the recorder (unless it has stopped already) and deletes the file. Holds what it
// touches: it runs to its end after its controller has gone.
QCoro::Task<> discardRecording(std::shared_ptr<AudioRecorderService> service, std::optional<QString> path,
                               bool cancelRecorder) {
    if (cancelRecorder) {
        try {
            co_await service->cancel();
        } catch (...) {
            // The failure ends here so that the file below is still deleted.
            logFailure(QStringLiteral("voice: cancel failed"), std::current_exception());
        }
    }
    if (path) {
        co_await deleteFileIfExists(*path);
    }
}

// What finishing needs of the controller, copied: the recording is finished and sent
// also when the controller goes meanwhile.
struct FinishingRecording {
    std::shared_ptr<AudioRecorderService> service;
    QString path;
    // The state the recording was in when it was finished.
    VoiceRecordState from = VoiceRecordState::idle;
    // Stands in as the length when the file gives none.
    milliseconds elapsed{0};
    QByteArray levels;
    std::function<void(PreparedAttachment)> sendVoice;
    // Keeps the file from the outbox sweep until it is handed over or deleted.
    OutboxHold hold;
};

// Stops the recorder, takes the recording's length from its file (else the elapsed time)
// and sends it when it is within the limits; otherwise deletes the file and answers why.
QCoro::Task<std::optional<VoiceProblem>> finishRecording(FinishingRecording recording) {
    const QString path = recording.path;
    // A recording that onAppPaused() has stopped is not stopped a second time.
    bool stopped = recording.from == VoiceRecordState::stopped;
    if (!stopped) {
        try {
            stopped = (co_await recording.service->stop()).has_value();
        } catch (...) {
            logFailure(QStringLiteral("voice: recording did not stop"), std::current_exception());
        }
    }
    // When the stop fails, this length still decides between a too short recording and a failed
    // one.
    microseconds length = recording.elapsed;
    if (stopped) {
        std::optional<microseconds> fromFile;
        try {
            fromFile = co_await runOnWorker([path] { return readMp4Duration(path); });
        } catch (...) {
            logFailure(QStringLiteral("voice: length not read"), std::current_exception());
        }
        if (fromFile && *fromFile > microseconds(0)) {
            // The file may run slightly past the limit: 300.08 s is sent as 300000 ms.
            length = std::min<microseconds>(*fromFile, VoiceRecorderController::kLongestRecording);
        }
    }
    std::optional<VoiceProblem> problem;
    // Exactly 1 s passes. At 900 ms a held recording answers tooShort, a locked or stopped one
    // lockedTooShort.
    if (length < VoiceRecorderController::kShortestRecording) {
        problem = recording.from == VoiceRecordState::holding ? VoiceProblem::tooShort : VoiceProblem::lockedTooShort;
    } else {
        // Without a proper stop the size counts as 0, which ends in failed below.
        const qint64 size = stopped ? co_await runOnWorker([path] { return QFileInfo(path).size(); }) : 0;
        if (size > 0 && size <= VoiceRecorderController::kLargestFile) {
            PreparedAttachment attachment;
            attachment.kind = ChatMediaKind::audio;
            attachment.path = path;
            attachment.mime = kMime;
            attachment.size = size;
            attachment.durationMs = duration_cast<milliseconds>(length).count();
            attachment.waveform = voiceWaveformBars(recording.levels);
            recording.sendVoice(std::move(attachment));
            // Leaves before the deletion below, because the file now belongs to whoever sendVoice
            // passed it to.
            co_return std::nullopt;
        }
        problem = size > 0 ? VoiceProblem::tooBig : VoiceProblem::failed;
    }
    co_await deleteFileIfExists(path);
    co_return problem;
}

} // namespace

// m_hold reads m_c, not the moved-from parameter, and so relies on m_c being declared before it.
VoiceRecorderController::VoiceRecorderController(Collaborators collaborators)
    : m_c(std::move(collaborators)), m_hold(m_c.holds) {}

VoiceRecorderController::~VoiceRecorderController() {
    dispose();
}

void VoiceRecorderController::setState(VoiceRecordState state) {
    m_state = state;
    notify();
}

void VoiceRecorderController::notify() {
    if (!m_disposed) {
        emit changed();
    }
}

void VoiceRecorderController::stopTimers() {
    m_ticker.reset();
    m_amplitudeSubscription = AmplitudeSubscription();
}

// Measures from m_startedAt, giving 0 before the first recording and at most kLongestRecording.
milliseconds VoiceRecorderController::elapsedNow() const {
    if (!m_startedAt) {
        return milliseconds(0);
    }
    const milliseconds since(m_startedAt->msecsTo(m_c.clock->now()));
    return std::min<milliseconds>(since, kLongestRecording);
}

// Works from idle only. The state leaves idle before the first wait, so a second press meanwhile
// returns at once.
QCoro::Task<> VoiceRecorderController::start(bool startedByTap) {
    if (m_state != VoiceRecordState::idle || m_disposed) {
        co_return;
    }
    m_held = true;
    m_startedByTap = startedByTap;
    m_dragX = 0;
    m_dragY = 0;
    setState(VoiceRecordState::starting);

    bool permitted = false;
    try {
        permitted = co_await m_lifetime.guard(m_c.recorderService->hasPermission());
    } catch (const LifetimeEnded&) {
        // Rethrown apart from other failures, so that the code below does not touch members after
        // dispose().
        throw;
    } catch (...) {
        logFailure(QStringLiteral("voice: microphone permission failed"), std::current_exception());
    }
    if (!permitted) {
        setState(VoiceRecordState::idle);
        m_c.showProblem(VoiceProblem::denied);
        co_return;
    }
    // The press ended during the permission question, before a file or recorder run existed, so
    // there is nothing to clean up.
    if (!m_held) {
        setState(VoiceRecordState::idle);
        m_c.showProblem(VoiceProblem::tooShort);
        co_return;
    }

    std::exception_ptr failure;
    try {
        const QString folder = co_await m_lifetime.guard(m_c.outboxDirectory());
        m_startingPath = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".m4a"));
        // Held before the recorder starts writing, so that the outbox sweep cannot take the new
        // file.
        m_hold.holdOnly({*m_startingPath});
        co_await m_lifetime.guard(m_c.recorderService->start(*m_startingPath));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logFailure(QStringLiteral("voice: recording did not start"), failure);
        // Empty when the folder itself could not be had; then there is no file to delete.
        if (const auto made = std::exchange(m_startingPath, std::nullopt)) {
            detach(deleteFileIfExists(*made), QStringLiteral("voice: file not deleted"));
        }
        m_hold.release();
        setState(VoiceRecordState::idle);
        m_c.showProblem(VoiceProblem::failed);
        co_return;
    }

    m_path = std::exchange(m_startingPath, std::nullopt);
    // Taken after the recorder has started, so the time spent starting does not count.
    m_startedAt = m_c.clock->now();
    m_elapsed = milliseconds(0);
    m_levels.clear();
    m_amplitudeSubscription =
        m_c.recorderService->amplitudeLevels(kAmplitudeInterval, [this](double decibels) { onAmplitude(decibels); });
    m_ticker = m_c.timers->startPeriodic(kTickInterval, [this] { tick(); });
    // Needed before the branches below, also for a tap: release() finishes only in holding, and
    // cancel() discards nothing while starting.
    setState(VoiceRecordState::holding);

    if (!m_startedByTap) {
        // A quick press ends at once; a drag made while starting counts now.
        if (!m_held) {
            co_await release();
        } else {
            // Replays the last offset: with dx at -130 the recording is cancelled at once, since
            // that is past -120.
            drag(m_dragX, m_dragY);
        }
    } else if (!m_held) {
        co_await cancel();
    } else {
        setState(VoiceRecordState::locked);
    }
}

// Cancelling is tested before locking, so a drag to -125, -90 cancels. Once locked or stopped,
// drags have no effect.
void VoiceRecorderController::drag(qreal dx, qreal dy) {
    if (m_state == VoiceRecordState::starting) {
        m_dragX = dx;
        m_dragY = dy;
    } else if (m_state == VoiceRecordState::holding) {
        if (dx <= -kCancelDistance) {
            detach(cancel(), QStringLiteral("voice: cancel failed"));
        } else if (dy <= -kLockDistance) {
            setState(VoiceRecordState::locked);
        }
    }
}

// While starting this just clears m_held, which start() checks later. A locked recording goes on
// when the finger lifts.
QCoro::Task<> VoiceRecorderController::release() {
    m_held = false;
    if (m_state == VoiceRecordState::holding) {
        co_await finish();
    }
}

// A press taken away by the system discards a held recording instead of sending it.
QCoro::Task<> VoiceRecorderController::pointerCancelled() {
    if (m_state == VoiceRecordState::holding) {
        co_await cancel();
    } else if (m_state == VoiceRecordState::starting) {
        co_await release();
    }
}

QCoro::Task<> VoiceRecorderController::cancel() {
    m_held = false;
    if (m_state == VoiceRecordState::idle || m_state == VoiceRecordState::starting) {
        co_return;
    }
    const VoiceRecordState previous = m_state;
    // Emptying m_path gives the file a single owner: a later finish() or dispose() finds no path
    // to act on.
    const auto path = std::exchange(m_path, std::nullopt);
    m_hold.release();
    stopTimers();
    setState(VoiceRecordState::idle);
    // After onAppPaused() the recorder has already stopped, so just the file is deleted.
    co_await discardRecording(m_c.recorderService, path, previous != VoiceRecordState::stopped);
}

QCoro::Task<> VoiceRecorderController::stopAndSend() {
    if (m_state == VoiceRecordState::locked || m_state == VoiceRecordState::stopped) {
        co_await finish();
    }
}

// Does not check the state itself; its callers make sure that a recording is held, locked or
// stopped.
QCoro::Task<> VoiceRecorderController::finish() {
    const VoiceRecordState from = m_state;
    m_held = false;
    // A stopped recording keeps the length frozen by onAppPaused(): paused at 20 s and sent an
    // hour later, it still counts 20 s.
    if (isRecording(from)) {
        m_elapsed = elapsedNow();
    }
    stopTimers();
    const auto path = std::exchange(m_path, std::nullopt);
    // The finishing holds the file from here on; the controller is free for the next one.
    OutboxHold finishing(m_c.holds, path ? QStringList{*path} : QStringList());
    // Released after the new hold exists, so that the file is not left without one in between.
    m_hold.release();
    // The composer shows its normal row again at once; a press meanwhile waits in the
    // recorder service for this stop.
    setState(VoiceRecordState::idle);
    if (!path) {
        co_return;
    }
    // The task works on copies, so guard ends just this wait when the controller goes, and
    // showProblem is then not reached.
    const auto problem = co_await m_lifetime.guard(finishRecording(
        FinishingRecording{m_c.recorderService, *path, from, m_elapsed, m_levels, m_c.sendVoice, std::move(finishing)}));
    if (problem) {
        m_c.showProblem(*problem);
    }
}

// For a recording that is still starting, clearing m_held is enough: start() ends it after its
// current wait.
QCoro::Task<> VoiceRecorderController::onAppPaused() {
    m_held = false;
    if (m_state == VoiceRecordState::holding) {
        co_await cancel();
        co_return;
    }
    if (m_state != VoiceRecordState::locked) {
        co_return;
    }
    m_elapsed = elapsedNow();
    stopTimers();
    setState(VoiceRecordState::stopped);
    // Carried out of the try block because C++ allows no co_await inside a catch handler.
    std::exception_ptr failure;
    try {
        if (!co_await m_lifetime.guard(m_c.recorderService->stop())) {
            failure = std::make_exception_ptr(StateError(QStringLiteral("nothing recorded")));
        }
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logFailure(QStringLiteral("voice: recording not kept"), failure);
        // The state is stopped by now, so cancel() deletes the file without cancelling the
        // recorder again.
        co_await m_lifetime.guard(cancel());
        m_c.showProblem(VoiceProblem::failed);
    }
}

void VoiceRecorderController::onAmplitude(double decibels) {
    m_levels.append(char(levelFromDecibels(decibels)));
    notify();
}

void VoiceRecorderController::tick() {
    // Also keeps the m_startedAt access below to times when a recording has set it.
    if (!isRecording(m_state) || m_disposed) {
        return;
    }
    m_elapsed = elapsedNow();
    // At 299.95 s this just updates the display; at 300.05 s it finishes, with m_elapsed capped at
    // 300 s.
    if (m_startedAt->msecsTo(m_c.clock->now()) < duration_cast<milliseconds>(kLongestRecording).count()) {
        notify();
    } else {
        detach(finish(), QStringLiteral("voice: recording not finished"));
    }
}

void VoiceRecorderController::dispose() {
    if (m_disposed) {
        return;
    }
    // Set first, so that notify() stays silent from here on.
    m_disposed = true;
    const VoiceRecordState state = m_state;
    // At most one of the two is set: m_startingPath until the recorder runs, m_path afterwards.
    const auto path = m_path ? m_path : m_startingPath;
    m_hold.release();
    stopTimers();
    m_lifetime.cut();
    // A recording that is starting is cancelled once its start has ended: the recorder's
    // operations run in order.
    const bool cancelRecorder = isRecording(state) || (state == VoiceRecordState::starting && path);
    // A QCoro task runs up to its first wait when called, so cancel() reaches the service before
    // the dispose() below.
    detach(discardRecording(m_c.recorderService, path, cancelRecorder), QStringLiteral("voice: recording not discarded"));
    m_c.recorderService->dispose();
}

} // namespace ravolin
