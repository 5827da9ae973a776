/*
 * Applies one socket frame to the chat store. handleFrame waits for the store, reads the frame's
 * type and hands the frame to the branch that writes it; the room reload is scheduled after the
 * write, so it finds the new state. A message frame that carries the user's own message, or an
 * error frame that names it, also settles the message in flight. A frame without a field its
 * branch needs ends in an exception, while one of an unknown type is only counted.
 */
#include "core/async/cancelled.h"
#include "core/json/json_object_reader.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/loggable_code.h"
#include "features/chat/data/outbox_files.h"

#include <QSet>

namespace ravolin {

namespace {

using namespace Qt::StringLiterals;

// Codes of error frames after which the unsent row is deleted.
// The highest seq a server gives: 2^53, the last integer every JSON reader keeps exactly.
// A frame with a seq outside 1..kHighestSeq is malformed; storing it would move the room
// far past its real messages.
constexpr qint64 kHighestSeq = qint64(1) << 53;

// INVALID_MEDIA is not in this set: handleError keeps that row and marks it failed before it looks
// here.
const QSet<QString> kRowDeletingCodes = {u"USER_GONE"_s,   u"CHAT_NOT_FOUND"_s, u"INVALID_TEXT"_s,    u"BLOCKED"_s,
                                         u"NOT_A_MEMBER"_s, u"INVALID_REPLY"_s,  u"INVALID_MENTIONS"_s};

} // namespace

QCoro::Task<> ChatRepository::handleFrame(std::shared_ptr<ChatSocket> socket, QJsonObject frame) {
    const std::shared_ptr<ChatStore> store = co_await openStore();
    const JsonObjectReader in(frame);
    // Presence and error frames may come without a room, so the id is read as optional. The
    // branches that need one call requiredInt when it is absent, which turns the missing field
    // into a format failure.
    const std::optional<qint64> roomId = in.optionalInt("roomId"_L1);
    const QJsonValue type = frame.value("type"_L1);
    if (type == u"message"_s) {
        co_await handleMessage(store, socket, frame, roomId ? *roomId : in.requiredInt("roomId"_L1));
    } else if (type == u"read"_s) {
        co_await handleRead(store, frame, roomId ? *roomId : in.requiredInt("roomId"_L1));
    } else if (type == u"typing"_s) {
        const qint64 typist = in.requiredInt("userId"_L1);
        if (typist != m_userId) {
            startTyping(roomId ? *roomId : in.requiredInt("roomId"_L1), typist);
        }
    } else if (type == u"presence"_s) {
        const qint64 userId = in.requiredInt("userId"_L1);
        // A presence frame without "online" stores nothing, since absence must not be taken for
        // offline; the reload below is scheduled all the same.
        if (userId != m_userId && in.contains("online"_L1)) {
            co_await guarded(store->setPeerOnline(userId, in.flag("online"_L1)));
        }
        scheduleRoomReload(roomId);
    } else if (type == u"deleted"_s) {
        const qint64 room = roomId ? *roomId : in.requiredInt("roomId"_L1);
        co_await applyDeletion(store, room, in.requiredString("messageId"_L1));
        scheduleRoomReload(room);
    } else if (type == u"error"_s) {
        co_await handleError(store, socket, frame);
        scheduleRoomReload(roomId);
    } else {
        m_droppedFrames.note(DroppedFrameLog::Kind::unknownType);
    }
}

// Stores the message first; the event, the file cleanup, the read receipt and the in-flight
// confirmation all follow from a message that is in the store. If storing throws, none of them
// happens.
QCoro::Task<> ChatRepository::handleMessage(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<ChatSocket>& socket,
                                            const QJsonObject& frame, qint64 roomId) {
    const ChatMessage message = ChatMessage::fromJson(frame, roomId);
    if (!message.seq || *message.seq < 1 || *message.seq > kHighestSeq) {
        throw FormatError(QStringLiteral("seq out of range"));
    }
    const bool own = message.senderId == m_userId;
    const bool system = message.kind == MessageKind::system;
    // Taken once, before the first suspension, so that each storing attempt below uses the same
    // answer even if the user leaves the room meanwhile.
    const bool markRead = m_openRoomId == roomId && m_foreground;

    bool fetched = false;
    bool caughtUp = false;
    ChatStore::IncomingMessage stored = co_await guarded(store->storeIncomingMessage(message, m_userId, true, markRead));
    // Each repair runs at most once, so the loop ends after at most three storing attempts.
    // Example with seq 12: the first attempt reports roomMissing and the room is fetched; the
    // second reports a gap and catchUp runs up to 11; the third is made with the flag false,
    // because caughtUp is now set. An outcome that comes back after its repair ends in StateError.
    while (stored.outcome != ChatStore::IncomingMessage::Outcome::stored) {
        if (stored.outcome == ChatStore::IncomingMessage::Outcome::roomMissing && !fetched) {
            fetched = true;
            co_await guarded(store->upsertRoom(co_await guarded(m_api->fetchRoom(roomId))));
        } else if (stored.outcome == ChatStore::IncomingMessage::Outcome::gap && !caughtUp) {
            caughtUp = true;
            co_await catchUp(store, roomId, message.seq.value_or(0) - 1);
        } else {
            throw StateError(QStringLiteral("the message's room is not stored"));
        }
        stored = co_await guarded(store->storeIncomingMessage(message, m_userId, !caughtUp, markRead));
    }

    if (!own && !system) {
        emitIncoming(IncomingMessageEvent{roomId});
    }
    // The outbox files serve the unsent copy, so they are given up only once the store reports
    // that this message has confirmed it.
    if (stored.confirmedUnsent && !stored.confirmedUnsent->outboxMedia.isEmpty()) {
        forgetUploadProgress(message.clientId);
        deleteOutboxFilesLater(outboxFilePaths(*stored.confirmedUnsent));
    }
    clearTyping(roomId, message.senderId);
    // refetchRoom logs an ordinary failure itself, so the read receipt and the confirmation below
    // still run when the room can't be fetched.
    if (system) {
        co_await refetchRoom(store, roomId);
    }
    // Set by the store when it moved the user's read position, so a message that was not marked
    // read sends no receipt.
    if (stored.markedReadTo) {
        sendRead(roomId, *stored.markedReadTo);
    }
    // The sender alone is not enough: the user's message may come from another device, and only a
    // matching client id settles the one in flight here.
    if (own && message.clientId == m_inFlightClientId) {
        co_await confirmInFlight(store, socket);
    }
    scheduleRoomReload(roomId);
}

// Moves up to two read positions: the user's own and the one that stands for the others. Example:
// user 7 reads to seq 40 without allReadSeq. In a direct chat the peer position is raised to 40;
// in a group nothing moves. With allReadSeq 35 it is raised to 35 in either kind of room.
QCoro::Task<> ChatRepository::handleRead(const std::shared_ptr<ChatStore>& store, const QJsonObject& frame, qint64 roomId) {
    const JsonObjectReader in(frame);
    const qint64 seq = in.requiredInt("seq"_L1);
    const std::optional<qint64> allReadSeq = in.optionalInt("allReadSeq"_L1);
    const qint64 reader = in.requiredInt("userId"_L1);
    if (reader == m_userId) {
        co_await guarded(store->raiseMyRead(roomId, seq));
    }
    if (allReadSeq) {
        co_await guarded(store->raisePeerRead(roomId, *allReadSeq));
    } else {
        // A room that is not stored counts as not being a group, so the read is still handed to
        // the store.
        const std::optional<ChatRoom> room = co_await guarded(store->roomById(roomId));
        // In a group only "allReadSeq" moves the pointer; one member's read does not.
        if ((!room || room->kind != ChatKind::group) && reader != m_userId) {
            co_await guarded(store->raisePeerRead(roomId, seq));
        }
    }
    scheduleRoomReload(roomId);
}

// Decides what becomes of the unsent message the server refused: it is kept as failed, deleted,
// sent again or left pending. The first two apply to a message whether or not it is in flight; the
// last check before a resend limits the rest to the one in flight.
QCoro::Task<> ChatRepository::handleError(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<ChatSocket>& socket,
                                          const QJsonObject& frame) {
    const JsonObjectReader in(frame);
    const std::optional<QString> code = in.optionalString("code"_L1);
    const std::optional<QString> clientId = in.optionalString("clientId"_L1);
    logLine(QStringLiteral("chat error frame (") + loggableText(code.value_or(QString())) + QStringLiteral(")"));
    // Without a client id no row can be found, and without a code no outcome can be chosen, so the
    // frame is only logged.
    if (!clientId || !code) {
        co_return;
    }
    if (*code == u"INVALID_MEDIA"_s) {
        co_await guarded(store->markFailed(*clientId, true));
        forgetUploadProgress(*clientId);
        emitChatError(ChatErrorEvent{*code, std::nullopt});
        // Comes after markFailed, so that the row is already settled when the in-flight place is
        // given up.
        co_await dropInFlight(store, socket, *clientId);
        co_return;
    }
    if (kRowDeletingCodes.contains(*code)) {
        if (*code == u"BLOCKED"_s || *code == u"NOT_A_MEMBER"_s) {
            // The room is looked up through the unsent row, so this must come before the
            // deletions. Both codes concern the whole room: with three messages waiting there, a
            // refusal of the first removes all three, as the others would meet the same answer.
            if (const std::optional<qint64> room = co_await guarded(store->pendingRoomId(*clientId))) {
                if (*code == u"BLOCKED"_s) {
                    co_await guarded(store->markBlockedByThem(*room));
                }
                co_await guarded(store->deleteRoomPending(*room));
                if (*code == u"NOT_A_MEMBER"_s) {
                    co_await refetchRoom(store, *room);
                }
            }
        }
        // Covers the codes that spare the room's other messages, and a row for which no room was
        // found.
        co_await guarded(store->deletePending(*clientId));
        emitChatError(ChatErrorEvent{*code, std::nullopt});
        co_await dropInFlight(store, socket, *clientId);
        co_return;
    }
    // Every other answer concerns only the message in flight; the rest stay pending.
    if (*clientId != m_inFlightClientId) {
        co_return;
    }
    if (*code == u"RATE_LIMITED"_s || *code == u"SEND_FAILED"_s) {
        resendAfterRefusal(socket, *code);
        co_return;
    }
    // A refusal this client does not know would be refused again at every resend, ahead
    // of every later message: the message fails instead, and the user may retry it.
    co_await guarded(store->markFailed(*clientId));
    forgetUploadProgress(*clientId);
    // The codes above were matched against known literals and are passed on as they are; this one
    // is free text from the server and goes through loggableCode first.
    emitChatError(ChatErrorEvent{loggableCode(code), std::nullopt});
    co_await dropInFlight(store, socket, *clientId);
}

// Brings the stored room up to date as a side step of a frame. A failure leaves the stored room as
// it was and doesn't stop the caller; LifetimeEnded is passed on, so that the caller's remaining
// steps end too.
QCoro::Task<> ChatRepository::refetchRoom(const std::shared_ptr<ChatStore>& store, qint64 roomId) {
    try {
        const ChatRoom room = co_await guarded(m_api->fetchRoom(roomId));
        co_await guarded(store->upsertRoom(room));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("chat room not fetched"), std::current_exception());
    }
}

} // namespace ravolin
