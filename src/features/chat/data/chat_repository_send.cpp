/*
 * Takes a composed message through its checks into the store as pending, then sends pending
 * messages to the server with one unconfirmed frame at a time. sendMessage, the send timer and the
 * connection code all end in sendNextPending, which reads the store afresh and picks what goes
 * next. The reply to a frame comes back through confirmInFlight, dropInFlight or
 * resendAfterRefusal, and silence through the ack timer; each clears the in-flight mark before
 * another send can start. Nothing is sent until the session's socket is also the synced one. Store
 * access runs as steps of the work queue.
 */
#include "core/async/detach.h"
#include "core/util/kill_point.h"
#include "core/util/log.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/outbox_files.h"
#include "features/chat/data/send_errors.h"
#include "features/media/outbox_holds.h"

#include <QJsonDocument>
#include <QUuid>

namespace ravolin {

namespace {

using namespace std::chrono_literals;

// The most attachments of one message.
constexpr int kMaxAttachments = 10;
// The most code points of a message's text.
constexpr qsizetype kMaxTextCodePoints = 4000;
// The most bytes of a "send" frame, encoded as UTF-8 JSON.
constexpr qsizetype kMaxFrameBytes = 16384;
// The longest resend delay after "SEND_FAILED".
constexpr std::chrono::milliseconds kMaxSendRetryDelay = 30s;
// Doublings of the "SEND_FAILED" delay counted before its cap applies anyway.
constexpr int kMaxSendRetryDoublings = 10;

// Refuses attachment lists that no message may carry; the texts are the ones the
// composer and its tests know.
void checkAttachments(const QString& trimmedText, const QList<PreparedAttachment>& attachments) {
    const qint64 count = attachments.size();
    const bool anyFile = std::any_of(attachments.begin(), attachments.end(), isFileAttachment);
    // Ten images pass and eleven throw; a file together with one image throws as well.
    if (count > kMaxAttachments || (anyFile && count > 1)) {
        throw ArgumentError(QStringLiteral("attachments"), count, QStringLiteral("at most 10 images and videos, or one file"));
    }
    if (std::any_of(attachments.begin(), attachments.end(), isAudioAttachment)) {
        if (count > 1 || !trimmedText.isEmpty()) {
            throw ArgumentError(QStringLiteral("attachments"), count, QStringLiteral("a voice message goes alone, without text"));
        }
        if (std::any_of(attachments.begin(), attachments.end(), lacksVoiceWaveform)) {
            throw ArgumentError(QStringLiteral("attachments"), count, QStringLiteral("a voice message needs its 64-bar waveform"));
        }
    }
}

// Keeps the first occurrence and the order: 7, 3, 7 becomes 7, 3.
QList<qint64> withoutRepeats(const QList<qint64>& ids) {
    QList<qint64> unique;
    for (const qint64 id : ids) {
        if (!unique.contains(id)) {
            unique << id;
        }
    }
    return unique;
}

bool isTooLong(const ChatMessage& message) {
    // Counted in code points, not QChar units: an emoji outside the basic plane is two QChars but
    // counts once.
    if (message.text && QStringView(*message.text).toUcs4().size() > kMaxTextCodePoints) {
        return true;
    }
    return QJsonDocument(message.toSendFrame(true)).toJson(QJsonDocument::Compact).size() > kMaxFrameBytes;
}

} // namespace

// Throws ArgumentError or MessageTooLong before anything is stored. Once the message is stored it
// outlives a lost connection, so being offline is no error here.
QCoro::Task<> ChatRepository::sendMessage(qint64 roomId, QString text, QList<PreparedAttachment> attachments,
                                          std::optional<ChatMessage> replyTo, QList<qint64> mentions) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() && attachments.isEmpty()) {
        co_return;
    }
    checkAttachments(trimmed, attachments);

    ChatMessage message;
    message.roomId = roomId;
    message.senderId = m_userId;
    message.clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    message.kind = MessageKind::text;
    if (!trimmed.isEmpty()) {
        message.text = trimmed;
    }
    for (const PreparedAttachment& file : attachments) {
        message.outboxMedia << OutboxMedia{file, std::nullopt, std::nullopt, 0};
    }
    // A message without a server id cannot be quoted: the new one then goes out without a reply
    // preview.
    if (replyTo && replyTo->id) {
        message.replyTo = ReplyPreview::fromMessage(*replyTo);
    }
    message.mentions = withoutRepeats(mentions);
    message.createdAt = Timestamp::fromDateTime(m_clock->now());
    message.status = MessageStatus::pending;
    if (isTooLong(message)) {
        throw MessageTooLong();
    }
    // The composer or recorder lets its files go as it hands them over: they stay held
    // from the outbox sweep until the stored message keeps them.
    const OutboxHold handedOver(m_outboxHolds, outboxFilePaths(message));
    if (!message.outboxMedia.isEmpty() && m_outboxDirectory) {
        // Files prepared long ago look stale to the outbox sweep until their message is stored.
        try {
            co_await guarded(touchOutboxFiles(m_outboxDirectory, outboxFilePaths(message), m_clock->now()));
        } catch (const LifetimeEnded&) {
            // Passed on instead of logged, so that no later line of this method runs once the
            // lifetime has ended.
            throw;
        } catch (...) {
            logFailure(QStringLiteral("chat outbox files not touched"), std::current_exception());
        }
    }

    // Storing and sending share one queue step. Without a session the message stays pending, and
    // onConnected sends it after its sync.
    co_await guarded(enqueue<void>([this, message]() -> QCoro::Task<> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        co_await guarded(store->insertPending(message));
        if (m_sessionSocket) {
            co_await sendNextPending(store, m_sessionSocket);
        }
    }));
    co_await guarded(refreshRooms());
    // Started after the insert because the upload loop finds its work by reading pending messages
    // from the store.
    if (!message.outboxMedia.isEmpty()) {
        pumpUploads();
    }
}

// Sends at most one frame per call. The reply, the ack timer or the send timer leads to the next
// call, so a backlog drains one message at a time.
QCoro::Task<> ChatRepository::sendNextPending(const std::shared_ptr<ChatStore>& store, std::shared_ptr<ChatSocket> socket) {
    // An active send timer blocks too: a message written during a resend delay waits for that
    // delay instead of slipping past it.
    const auto maySend = [&] {
        return !m_disposed && socket && socket == m_sessionSocket && socket == m_syncedSocket && !m_inFlightClientId &&
               !(m_sendTimer && m_sendTimer->isActive());
    };
    if (!maySend()) {
        co_return;
    }
    const QList<ChatMessage> pending = co_await guarded(store->pendingMessages());
    // The connection may have ended while the store answered.
    if (!maySend()) {
        co_return;
    }
    // A message whose files are still uploading holds back none of the later ones.
    const auto next = std::find_if(pending.begin(), pending.end(), [](const ChatMessage& m) { return m.isReadyToSend(); });
    // Nothing is ready yet; storeUploadedId calls again after each stored upload.
    if (next == pending.end()) {
        co_return;
    }
    const QDateTime now = m_clock->now();
    if (m_lastSendAt) {
        // If the spacing were 500 ms and the last frame went out 200 ms ago, the send would be put
        // off by 300 ms.
        const std::chrono::milliseconds wait = m_tuning.sendSpacing - std::chrono::milliseconds(m_lastSendAt->msecsTo(now));
        if (wait >= 1ms) {
            scheduleSend(socket, wait);
            co_return;
        }
    }
    // Copied because the ack timer outlives the list that next points into.
    const QString clientId = next->clientId;
    // There is no suspension between the second maySend and this line, so two callers cannot both
    // get past the check.
    m_inFlightClientId = clientId;
    m_lastSendAt = now;
    socket->sendJson(next->toSendFrame());
    killPoint("chat-frame-sent");
    // A lost confirmation costs one wait and one repeated frame of the same client id,
    // which the server answers with the message it already has.
    m_ackTimer = startTimer(m_tuning.ackTimeout, [this, socket, clientId] {
        // The timer may belong to an ended connection or to a message already settled.
        if (socket != m_sessionSocket || m_inFlightClientId != clientId) {
            return;
        }
        // Must come before the resend, since sendNextPending refuses while a message is in flight.
        clearInFlight();
        scheduleSend(socket, 0ms);
    });
}

// Replaces the timer held before. No message is fixed here: the pending list is read again when
// the timer fires.
void ChatRepository::scheduleSend(std::shared_ptr<ChatSocket> socket, std::chrono::milliseconds delay) {
    m_sendTimer = startTimer(delay, [this, socket] {
        if (socket != m_sessionSocket || m_disposed) {
            return;
        }
        detach(enqueue<void>([this, socket]() -> QCoro::Task<> {
                   const std::shared_ptr<ChatStore> store = co_await openStore();
                   co_await sendNextPending(store, socket);
               }),
               QStringLiteral("chat send failed"));
    });
}

void ChatRepository::clearInFlight() {
    m_inFlightClientId.reset();
    m_ackTimer.reset();
}

// Without a synced socket neither sends nor uploads start, until onConnected has synced again.
// m_lastSendAt stays, so the spacing also holds across a reconnect.
void ChatRepository::resetSendState() {
    m_syncedSocket.reset();
    clearInFlight();
    m_sendTimer.reset();
    m_sendFailures = 0;
}

// Does not compare client ids: the caller must know that the confirmation is for the message in
// flight.
QCoro::Task<> ChatRepository::confirmInFlight(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<ChatSocket>& socket) {
    clearInFlight();
    m_sendFailures = 0;
    co_await sendNextPending(store, socket);
}

QCoro::Task<> ChatRepository::dropInFlight(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<ChatSocket>& socket,
                                           const QString& clientId) {
    // A reply about another message must not free the slot of the one now in flight.
    if (m_inFlightClientId != clientId) {
        co_return;
    }
    clearInFlight();
    co_await sendNextPending(store, socket);
}

void ChatRepository::resendAfterRefusal(const std::shared_ptr<ChatSocket>& socket, const QString& code) {
    clearInFlight();
    // Has its own fixed delay and leaves the failure count as it is.
    if (code == QStringLiteral("RATE_LIMITED")) {
        scheduleSend(socket, m_tuning.rateLimitDelay);
        return;
    }
    // With a base of 1 s the delays run 1, 2, 4, 8 and 16 s, then stay at 30 s. The clamp also
    // keeps the shift below from overflowing.
    const int doublings = std::clamp(m_sendFailures, 0, kMaxSendRetryDoublings);
    const std::chrono::milliseconds delay =
        std::min<std::chrono::milliseconds>(m_tuning.sendRetryBase * (qint64(1) << doublings), kMaxSendRetryDelay);
    ++m_sendFailures;
    scheduleSend(socket, delay);
}

QCoro::Task<> ChatRepository::retryMessage(QString clientId) {
    co_await guarded(enqueue<void>([this, clientId]() -> QCoro::Task<> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        co_await guarded(store->retryFailed(clientId));
        if (m_sessionSocket && m_sessionSocket == m_syncedSocket) {
            co_await sendNextPending(store, m_sessionSocket);
        }
    }));
    co_await guarded(refreshRooms());
    // A hold the client chose itself does not delay a retry; the server's does.
    if (!m_holdFromServer) {
        m_hold.reset();
    }
    pumpUploads();
}

QCoro::Task<> ChatRepository::discardMessage(QString clientId) {
    // Read before the cancel, because the upload loop clears m_uploadClientId as soon as the
    // transfer ends.
    const bool wasUploading = m_uploadClientId == clientId;
    if (wasUploading && m_uploadCancel) {
        m_uploadCancel->cancel(QStringLiteral("deleted"));
    }
    const std::optional<ChatMessage> removed = co_await guarded(enqueue<std::optional<ChatMessage>>(
        [this, clientId]() -> QCoro::Task<std::optional<ChatMessage>> {
            const std::shared_ptr<ChatStore> store = co_await openStore();
            co_return co_await guarded(store->takeUnsent(clientId));
        }));
    forgetUploadProgress(clientId);
    // Files go only after their message has left the store, so a stored message is not left
    // without them. If deleting fails, a later sweep can still collect them.
    if (removed && m_outboxDirectory) {
        try {
            co_await guarded(deleteOutboxFiles(m_outboxDirectory, outboxFilePaths(*removed)));
        } catch (const LifetimeEnded&) {
            throw;
        } catch (...) {
            logFailure(QStringLiteral("chat outbox files not deleted"), std::current_exception());
        }
    }
    co_await guarded(refreshRooms());
    // The cancel ended the whole upload loop, so the other messages need a new start. If the loop
    // is still winding down, this call marks a rerun.
    if (wasUploading) {
        pumpUploads();
    }
}

void ChatRepository::deleteOutboxFilesLater(QStringList paths) {
    if (m_outboxDirectory && !paths.isEmpty()) {
        detach(deleteOutboxFiles(m_outboxDirectory, std::move(paths)), QStringLiteral("chat outbox files not deleted"));
    }
}

} // namespace ravolin
