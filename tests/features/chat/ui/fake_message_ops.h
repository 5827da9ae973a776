/*
 * Stands in for the repository behind the message operations: each function notes its call as a
 * line of text and answers from the fields, which a test may change between calls. No body
 * suspends, so the line is there as soon as the operation is called.
 */
#pragma once

#include "core/net/api_error.h"
#include "features/chat/ui/message_actions.h"

#include <QStringList>

namespace ravolin::test {

using namespace Qt::StringLiterals;

// The repository's side of the operations, recording each call.
struct FakeRepository {
    QStringList calls;
    QList<MessageRead> reads;
    std::optional<ApiError> failDelete;
    // What ensureFreshMediaLinks gives: the message with these media, when set.
    std::optional<QList<ChatMedia>> freshMedia;

    // The functions keep a pointer to this object, so it must outlive the returned ops and stay
    // where it is.
    ChatMessageOps ops() {
        ChatMessageOps ops;
        ops.fetchMessageReads = [this](qint64 roomId, QString messageId, CancelToken) -> QCoro::Task<QList<MessageRead>> {
            calls << u"reads %1 %2"_s.arg(roomId).arg(messageId);
            co_return reads;
        };
        ops.deleteMessage = [this](qint64 roomId, QString messageId, CancelToken) -> QCoro::Task<> {
            calls << u"delete %1 %2"_s.arg(roomId).arg(messageId);
            if (failDelete) {
                // Thrown after the call is recorded, so a failed delete still shows in calls. It
                // stays set and fails later deletes too.
                throw *failDelete;
            }
            co_return;
        };
        ops.retryMessage = [this](QString clientId) -> QCoro::Task<> {
            calls << u"retry "_s + clientId;
            co_return;
        };
        ops.discardMessage = [this](QString clientId) -> QCoro::Task<> {
            calls << u"discard "_s + clientId;
            co_return;
        };
        ops.ensureFreshMediaLinks = [this](ChatMessage message) -> QCoro::Task<ChatMessage> {
            calls << u"fresh links"_s;
            co_return freshMedia ? message.withMedia(*freshMedia) : message;
        };
        ops.refreshMediaLinksThrottled = [this](ChatMessage message) -> QCoro::Task<std::optional<ChatMessage>> {
            calls << u"refresh links"_s;
            co_return message;
        };
        return ops;
    }
};

} // namespace ravolin::test
