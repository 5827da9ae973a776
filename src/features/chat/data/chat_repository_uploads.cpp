/*
 * Uploads the attachments of pending messages one file at a time and clears leftover files from
 * the outbox folder. pumpUploads is the entry for every trigger and starts runUploads, which asks
 * nextUpload for a file, transfers it, and passes the result to storeUploadedId or
 * handleUploadFailure. m_uploadRunning keeps it to one loop, and m_uploadRerun remembers triggers
 * that arrive meanwhile. Failures either fail the message, start a retry timer or set a hold that
 * later triggers respect. Store changes run as steps of the work queue, while transfers and disk
 * checks run outside it, so a message can change or vanish during its upload.
 */
#include "core/async/detach.h"
#include "core/async/worker_pool.h"
#include "core/net/api_error.h"
#include "core/util/log.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/loggable_code.h"
#include "features/chat/data/outbox_files.h"
#include "features/media/media_uploader.h"
#include "features/media/outbox_holds.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cmath>

namespace ravolin {

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Upload failures of one attachment after which its message fails.
constexpr qint64 kUploadFailuresToFail = 3;
// The longest upload retry delay after network failures.
constexpr std::chrono::milliseconds kMaxUploadRetryDelay = 60s;
// Doublings of the upload retry delay counted before its cap applies anyway.
constexpr int kMaxUploadRetryDoublings = 4;
// Holds the client chooses itself, one after another, without a wait from the server.
constexpr std::chrono::milliseconds kHoldSteps[] = {2s, 8s, 30s};
// The hold after "STORAGE_FULL" without a wait from the server.
constexpr std::chrono::milliseconds kStorageFullHold = 15min;
// Holds longer than this are shown to the user.
constexpr std::chrono::milliseconds kLongHold = 60s;
// Files of the outbox that no unsent message uses are deleted once older than this.
constexpr qint64 kOutboxFileAgeSeconds = 3600;

// How the loop goes on after an upload failed.
enum class AfterFailure { endLoop, retryLater, refuse, countAndHold, missingFiles };

QSet<QString> pathsInUse(const QList<ChatMessage>& unsent) {
    QSet<QString> paths;
    for (const ChatMessage& message : unsent) {
        for (const QString& path : outboxFilePaths(message)) {
            // Paths are compared as strings, so both sides go through normalOutboxPath; another
            // spelling of the same path would make a used file look unused.
            paths.insert(normalOutboxPath(path));
        }
    }
    return paths;
}

// What keeps an outbox file from the sweep: the unsent messages that use it, and the
// composers and recorders that still hold it (nothing holds in setups without holds).
struct OutboxFilesInUse {
    // A snapshot from one read of the store, whereas the holds below are asked anew for each file.
    QSet<QString> byMessages;
    std::shared_ptr<OutboxHolds> holds;

    // Expects a path already put through normalOutboxPath. The sweep calls this on a worker
    // thread.
    bool contains(const QString& normal) const { return byMessages.contains(normal) || (holds && holds->isHeld(normal)); }
};

// Asked when the files are listed and again just before each is deleted, so a file touched, taken
// into use or gone in between is left alone. isFile follows links, hence the separate link check.
// With a cut-off of 12:00, a file modified at 12:00 exactly stays.
bool isStaleFile(const QFileInfo& info, const OutboxFilesInUse& inUse, const QDateTime& cutOff) {
    return info.isFile() && !info.isSymLink() && !inUse.contains(normalOutboxPath(info.filePath())) && info.lastModified() < cutOff;
}

// The files lying directly in the folder that nothing uses and that are older than the
// cut-off. Links and sub-folders are never touched.
QStringList staleOutboxFiles(const QString& folder, const OutboxFilesInUse& inUse, const QDateTime& cutOff) {
    QStringList stale;
    const QDir dir(folder);
    // A folder that does not exist simply has nothing to sweep.
    if (!dir.exists()) {
        return stale;
    }
    // The System filter can also list entries such as sockets on Unix; isStaleFile drops them
    // because they are not regular files.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (isStaleFile(info, inUse, cutOff)) {
            stale << normalOutboxPath(info.filePath());
        }
    }
    return stale;
}

} // namespace

// The next file to upload: the attachment at index of an unsent message, its thumbnail
// or its own file.
struct ChatRepository::NextUpload {
    // A copy from when the file was chosen; the stored message may have changed by the time the
    // transfer ends.
    ChatMessage message;
    int index = 0;
    // True for the thumbnail of the attachment at index, false for its own file.
    bool thumbnail = false;
};

// Starts the loop if uploads are possible now. With force a hold still running is ignored, as the
// timers that end a hold need.
void ChatRepository::pumpUploads(bool force) {
    if (m_disposed || !m_wanted || !m_uploader || !m_syncedSocket) {
        return;
    }
    if (m_uploadRunning) {
        // The running loop starts another one at its end, so a trigger that comes just after its
        // last look at the store is not lost.
        m_uploadRerun = true;
        return;
    }
    if (m_hold && !force) {
        // A hold until 12:00:30 seen at 12:00:10 leaves 20000 ms. A timer already running is kept.
        const qint64 remaining = m_clock->now().msecsTo(m_hold->until);
        if (remaining > 0) {
            if (!m_uploadTimer || !m_uploadTimer->isActive()) {
                // Forced, so that a timer firing slightly early by the clock is not turned back by
                // the same hold.
                m_uploadTimer = startTimer(std::chrono::milliseconds(remaining), [this] { pumpUploads(true); });
            }
            return;
        }
    }
    // This run replaces both the hold and any retry still waiting.
    m_hold.reset();
    m_uploadTimer.reset();
    // Set before the loop starts, so that a trigger during its first steps asks for a rerun
    // instead of a second loop.
    m_uploadRunning = true;
    detach(runUploads(), QStringLiteral("chat uploads stopped"));
}

// Runs until no file is left, a failure ends it, the connection is lost or its token is cancelled.
// The store is read again for each file, so messages added or discarded meanwhile are taken into
// account.
QCoro::Task<> ChatRepository::runUploads() {
    const CancelToken token;
    // The member shares this token, which lets discardMessage and cancelUploads stop the transfer
    // and the loop together.
    m_uploadCancel = token;
    try {
        while (!m_disposed && m_syncedSocket && !token.isCancelled()) {
            const std::optional<NextUpload> next = co_await guarded(nextUpload());
            if (!next) {
                break;
            }
            // Checked for the whole message before each of its files, on a worker because it reads
            // the disk. A message with missing files fails, and the loop goes on with the next
            // one.
            if (!co_await guarded(runOnWorker([message = next->message] { return preparedFilesIntact(message); }))) {
                co_await failForMissingFiles(next->message);
                continue;
            }
            const PreparedAttachment& file = next->message.outboxMedia[next->index].file;
            const UploadSource source = next->thumbnail ? thumbnailUploadSource(file) : fileUploadSource(file);
            // Tells discardMessage whether the message it removes is the one being transferred.
            m_uploadClientId = next->message.clientId;
            const CancelToken alive = m_lifetime.token();
            const auto progress = [this, alive, message = next->message](qint64 sent, qint64) {
                // The uploader may still report after the repository's lifetime has ended, so the
                // token is checked before this is used.
                if (!alive.isCancelled()) {
                    reportUploadProgress(message, sent);
                }
            };
            std::exception_ptr failure;
            QString mediaId;
            try {
                mediaId = co_await guarded(m_uploader->uploadFile(source, token, progress));
            } catch (const LifetimeEnded&) {
                throw;
            } catch (...) {
                // Carried out of the handler because C++ does not allow co_await inside a catch
                // block.
                failure = std::current_exception();
            }
            m_uploadClientId.reset();
            if (!failure) {
                // One success ends the series: the next network failure or hold starts again from
                // the shortest delay.
                m_uploadNetworkFailures = 0;
                m_holdCount = 0;
                co_await storeUploadedId(*next, mediaId);
                continue;
            }
            if (!co_await handleUploadFailure(*next, failure)) {
                break;
            }
        }
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // A store step of the loop failed: the loop ends, and the next trigger starts it again.
        logFailure(QStringLiteral("chat uploads stopped"), std::current_exception());
    }
    // cancelUploads may already have taken the token out; a token that is not this loop's must not
    // be cleared.
    if (m_uploadCancel == token) {
        m_uploadCancel.reset();
    }
    // Lowered before the rerun, or pumpUploads would only set the rerun flag again and no loop
    // would start.
    m_uploadRunning = false;
    if (std::exchange(m_uploadRerun, false)) {
        pumpUploads();
    }
}

QCoro::Task<std::optional<ChatRepository::NextUpload>> ChatRepository::nextUpload() {
    co_return co_await enqueue<std::optional<NextUpload>>([this]() -> QCoro::Task<std::optional<NextUpload>> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        const QList<ChatMessage> pending = co_await guarded(store->pendingMessages());
        // The first unfinished attachment in pending order wins. Two photos with thumbnails go up
        // as first thumbnail, first photo, second thumbnail, second photo.
        for (const ChatMessage& message : pending) {
            for (int i = 0; i < message.outboxMedia.size(); ++i) {
                const OutboxMedia& item = message.outboxMedia[i];
                if (!item.isUploaded()) {
                    // A thumbnail goes up before its file.
                    co_return NextUpload{message, i, item.file.thumbPath && !item.thumbId};
                }
            }
        }
        co_return std::nullopt;
    });
}

// Returns true when the loop may go on with another file, false when it must end. The handlers
// only choose the case; the work follows after them, where co_await is allowed.
QCoro::Task<bool> ChatRepository::handleUploadFailure(const NextUpload& next, std::exception_ptr failure) {
    AfterFailure after = AfterFailure::endLoop;
    std::optional<ApiError> apiError;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        apiError = error;
        // Tested first, so that a cancel counts neither as a network failure nor against the
        // attachment.
        if (error.kind() == ApiErrorKind::cancelled) {
            after = AfterFailure::endLoop;
        } else if (error.code() == u"INVALID_REFRESH_TOKEN"_s) {
            // The sign-in has expired: nothing can go up until the next one.
            after = AfterFailure::endLoop;
        } else if (error.kind() == ApiErrorKind::network) {
            after = AfterFailure::retryLater;
        } else if (error.code() == u"FILE_NOT_ALLOWED"_s || error.code() == u"INVALID_MEDIA"_s) {
            after = AfterFailure::refuse;
        } else {
            // Any other API error lands here, including "STORAGE_FULL" and "MEDIA_QUOTA".
            after = AfterFailure::countAndHold;
        }
    } catch (const FileSystemError&) {
        after = AfterFailure::missingFiles;
    } catch (...) {
        logFailure(QStringLiteral("chat uploads stopped"), std::current_exception());
        co_return false;
    }
    // A rerun asked for during the transfer would restart the loop at once and skip the delay
    // about to be set. After a cancel it is kept, because discardMessage relies on it to resume
    // the other uploads.
    if (apiError && apiError->kind() != ApiErrorKind::cancelled) {
        m_uploadRerun = false;
    }
    if (apiError && (after == AfterFailure::refuse || after == AfterFailure::countAndHold)) {
        logLine(u"chat upload refused ("_s + (apiError->status() ? QString::number(*apiError->status()) : u"null"_s) + u' ' +
                (apiError->code() ? loggableCode(apiError->code()) : u"null"_s) + u')');
    }
    switch (after) {
    case AfterFailure::missingFiles:
        co_await failForMissingFiles(next.message);
        co_return true;
    case AfterFailure::refuse:
        co_await refuseUpload(next.message, apiError->code() == u"INVALID_MEDIA"_s ? u"FILE_REFUSED"_s : u"FILE_NOT_ALLOWED"_s);
        co_return true;
    case AfterFailure::retryLater:
        // Not counted against the attachment, so being offline never fails a message.
        scheduleUploadRetry();
        co_return false;
    case AfterFailure::countAndHold: {
        const bool storageFull = apiError->code() == u"STORAGE_FULL"_s;
        const bool quota = apiError->code() == u"MEDIA_QUOTA"_s;
        // These two concern the account or the server rather than the file, and the hold reports
        // them itself.
        const bool held = storageFull || quota;
        // The user gets one error, not two. On a third ordinary failure countUploadFailure emits
        // "UPLOAD_FAILED" and holdUploads stays quiet; when storage is full it is the other way
        // round.
        const bool failed = co_await countUploadFailure(next, !held);
        holdUploads(apiError->retryAfter(), storageFull ? std::optional(kStorageFullHold) : std::nullopt, quota, storageFull,
                    held || !failed);
        co_return false;
    }
    case AfterFailure::endLoop:
        co_return false;
    }
    co_return false;
}

// Stores the id first, then tries to send: this may have been the last file the message was
// waiting for.
QCoro::Task<> ChatRepository::storeUploadedId(NextUpload next, QString mediaId) {
    co_await guarded(enqueue<void>([this, next, mediaId]() -> QCoro::Task<> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        ChatMessage message = next.message;
        OutboxMedia& uploaded = message.outboxMedia[next.index];
        (next.thumbnail ? uploaded.thumbId : uploaded.mediaId) = mediaId;
        // Writes back only the item at this index, with one id added.
        co_await guarded(store->replaceOutboxMedia(message.clientId, next.index, uploaded));
        // The file counts as done now, whatever the transfer last reported.
        reportUploadProgress(message, 0);
        if (m_sessionSocket && m_sessionSocket == m_syncedSocket) {
            co_await sendNextPending(store, m_sessionSocket);
        }
        co_await reloadRooms(std::nullopt);
    }));
}

// Fails the message in the store, drops its progress and tells the user, all in one queue step.
QCoro::Task<> ChatRepository::failForMissingFiles(ChatMessage message) {
    co_await guarded(enqueue<void>([this, message]() -> QCoro::Task<> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        // The ids of the files that did go up stay: a retry uploads only what is missing.
        co_await guarded(store->markFailed(message.clientId));
        forgetUploadProgress(message.clientId);
        emitChatError(ChatErrorEvent{u"FILE_GONE"_s, std::nullopt});
        co_await reloadRooms(message.roomId);
    }));
}

// For files the server will not take; the code given is the one shown to the user.
QCoro::Task<> ChatRepository::refuseUpload(ChatMessage message, QString code) {
    co_await guarded(enqueue<void>([this, message, code]() -> QCoro::Task<> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        co_await guarded(store->markFailed(message.clientId, true));
        forgetUploadProgress(message.clientId);
        emitChatError(ChatErrorEvent{code, std::nullopt});
        co_await reloadRooms(message.roomId);
    }));
}

// Returns true if this failure made the message fail. The count lives in the store with the
// attachment, so it carries over from one loop to the next.
QCoro::Task<bool> ChatRepository::countUploadFailure(NextUpload next, bool report) {
    co_return co_await guarded(enqueue<bool>([this, next, report]() -> QCoro::Task<bool> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        const std::optional<ChatMessage> stored = co_await guarded(store->unsentByClientId(next.message.clientId));
        // The message may have been discarded or failed while its file was going up: then nothing
        // is counted.
        if (!stored || stored->status != MessageStatus::pending || next.index >= stored->outboxMedia.size()) {
            co_return false;
        }
        OutboxMedia counted = stored->outboxMedia[next.index];
        ++counted.failures;
        // The first and second failures are written back below; the third fails the message
        // instead.
        const bool failed = counted.failures >= kUploadFailuresToFail;
        if (failed) {
            co_await guarded(store->markFailed(next.message.clientId));
            forgetUploadProgress(next.message.clientId);
            if (report) {
                emitChatError(ChatErrorEvent{u"UPLOAD_FAILED"_s, std::nullopt});
            }
        } else {
            co_await guarded(store->replaceOutboxMedia(next.message.clientId, next.index, counted));
        }
        co_await reloadRooms(next.message.roomId);
        co_return failed;
    }));
}

// Stops uploads for a time. The server's wait comes first, then the fallback, then the client's
// own steps.
void ChatRepository::holdUploads(std::optional<std::chrono::seconds> retryAfter, std::optional<std::chrono::milliseconds> fallback,
                                 bool quota, bool storageFull, bool report) {
    // Without a wait or fallback, holds in a row last 2 s, 8 s, 30 s and then 30 s each time.
    const std::chrono::milliseconds wait =
        retryAfter ? std::chrono::milliseconds(*retryAfter)
                   : fallback.value_or(kHoldSteps[std::min<std::size_t>(m_holdCount, std::size(kHoldSteps) - 1)]);
    // Server holds count as well: after one of them the client's own next hold is 8 s.
    ++m_holdCount;
    // retryMessage reads this: it lifts a hold the client chose, the storage fallback included,
    // but not one from the server.
    m_holdFromServer = retryAfter.has_value();
    // A wait of exactly 60 s stays hidden and 61 s is shown; quota and storage holds are shown
    // whatever their length.
    const bool shown = quota || storageFull || wait > kLongHold;
    m_hold = UploadHold{m_clock->now().addMSecs(wait.count()), quota, storageFull, shown};
    m_uploadTimer = startTimer(wait, [this] {
        // pumpUploads may return before it drops the hold, for instance without a synced socket;
        // the hold must still stop showing.
        if (m_hold) {
            m_hold->shown = false;
        }
        pumpUploads(true);
        if (!m_disposed) {
            notifyListeners();
        }
    });
    if (!shown) {
        return;
    }
    if (report) {
        emitChatError(ChatErrorEvent{storageFull ? u"STORAGE_FULL"_s : quota ? u"MEDIA_QUOTA"_s : u"UPLOAD_WAIT"_s, m_hold->until});
    }
    if (!m_disposed) {
        notifyListeners();
    }
}

// Waits longer after each network failure in a row. With a base of 5 s that is 5, 10, 20, 40 and
// then 60 s, where the doubled 80 s is capped.
void ChatRepository::scheduleUploadRetry() {
    const int doublings = std::min(m_uploadNetworkFailures, kMaxUploadRetryDoublings);
    const std::chrono::milliseconds delay =
        std::min<std::chrono::milliseconds>(m_tuning.uploadRetryBase * (qint64(1) << doublings), kMaxUploadRetryDelay);
    ++m_uploadNetworkFailures;
    // Not forced: a hold set in the meantime still applies.
    m_uploadTimer = startTimer(delay, [this] { pumpUploads(); });
}

// Progress covers the whole message, with sent being the bytes of the current transfer. For a file
// of 900 bytes whose 100-byte thumbnail is up, 450 bytes sent give 550 of 1000, or 0.55.
void ChatRepository::reportUploadProgress(const ChatMessage& message, qint64 sent) {
    qint64 total = 0;
    qint64 done = 0;
    for (const OutboxMedia& item : message.outboxMedia) {
        const qint64 thumbSize = item.file.thumbPath ? item.file.thumbSize.value_or(0) : 0;
        total += item.file.size + thumbSize;
        done += (item.mediaId ? item.file.size : 0) + (item.thumbId ? thumbSize : 0);
    }
    // A message whose sizes add up to zero reports 0 instead of dividing by it.
    const double fraction = total > 0 ? std::clamp(double(sent + done) / double(total), 0.0, 1.0) : 0.0;
    // Read before the insert, or the old and new values would be the same.
    const std::optional<double> previous = uploadProgress(message.clientId);
    m_uploadProgress.insert(message.clientId, fraction);
    const auto percent = [](double value) { return int(std::floor(value * 100)); };
    // Listeners hear of whole percents only: going from 0.551 to 0.558 stays at 55 and tells
    // nobody. The first report is always a change.
    if ((!previous || percent(*previous) != percent(fraction)) && !m_disposed) {
        notifyListeners();
    }
}

void ChatRepository::forgetUploadProgress(const QString& clientId) {
    m_uploadProgress.remove(clientId);
}

// The timer and rerun flag go first, so the cancelled loop does not start again as it ends. m_hold
// stays, and a later unforced trigger still waits for it.
void ChatRepository::cancelUploads(const QString& reason) {
    m_uploadTimer.reset();
    m_uploadRerun = false;
    if (const std::optional<CancelToken> running = std::exchange(m_uploadCancel, std::nullopt)) {
        running->cancel(reason);
    }
}

// Looks for leftovers outside the work queue, so that listing a folder does not block other steps,
// and enters the queue again only to delete.
QCoro::Task<> ChatRepository::sweepOutbox() {
    if (!m_outboxDirectory) {
        co_return;
    }
    const auto filesInUse = [this]() -> QCoro::Task<QSet<QString>> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        co_return pathsInUse(co_await guarded(store->unsentWithMedia()));
    };
    try {
        const QSet<QString> inUse = co_await guarded(enqueue<QSet<QString>>(filesInUse));
        const QString folder = co_await guarded(m_outboxDirectory());
        // At 13:00 the cut-off is 12:00.
        const QDateTime cutOff = m_clock->now().addSecs(-kOutboxFileAgeSeconds);
        const QStringList stale = co_await guarded(runOnWorker([folder, inUse = OutboxFilesInUse{inUse, m_outboxHolds}, cutOff] {
            return staleOutboxFiles(folder, inUse, cutOff);
        }));
        if (stale.isEmpty()) {
            co_return;
        }
        // Deleted under the queue, after a second look at what unsent messages use: a
        // message stored since the first look keeps its files.
        co_await guarded(enqueue<void>([filesInUse, stale, cutOff, holds = m_outboxHolds]() -> QCoro::Task<> {
            const OutboxFilesInUse stillInUse{co_await filesInUse(), holds};
            // Awaited within the queue step, so no other step can store a message that uses one of
            // these files between the second look and the deletion.
            co_await runOnWorker([stale, stillInUse, cutOff] {
                for (const QString& path : stale) {
                    // A file that cannot be deleted stays for the next sweep.
                    if (isStaleFile(QFileInfo(path), stillInUse, cutOff)) {
                        QFile::remove(path);
                    }
                }
            });
        }));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // A failed sweep costs nothing but disk space; onConnected starts another on a later
        // connection.
        logFailure(QStringLiteral("chat outbox not swept"), std::current_exception());
    }
}

} // namespace ravolin
