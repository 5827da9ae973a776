/*
 * Renews the expiring links of a message's attachments and stores them. Both other entry points go
 * through refreshMediaLinks: one limits how often a message may ask, the other asks only when a
 * link is about to end.
 */
#include "core/util/log.h"
#include "features/chat/data/chat_repository.h"

namespace ravolin {

namespace {

using namespace std::chrono_literals;

// Links expiring within this are renewed before a screen opens or plays the attachment.
constexpr qint64 kFreshLinkMarginSeconds = 60;

} // namespace

// One request covers all attachments of the message. Null means nothing was renewed: the message
// has no server id, has no media, or the request or storing failed.
QCoro::Task<std::optional<ChatMessage>> ChatRepository::refreshMediaLinks(ChatMessage message) {
    if (!message.id || message.media.isEmpty()) {
        co_return std::nullopt;
    }
    QList<QString> ids;
    for (const ChatMedia& item : message.media) {
        ids << item.id;
    }
    try {
        const QList<ChatMedia> fresh = co_await guarded(m_api->fetchMediaLinks(message.roomId, ids));
        co_await guarded(storeFreshMediaLinks(message, fresh));
        // Follows the storing, so that listeners who read the room again find the new links.
        bumpRevision(message.roomId);
        if (!m_disposed) {
            notifyListeners();
        }
        co_return message.withFreshMedia(fresh);
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("chat media links not fetched"), std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ChatMessage>> ChatRepository::refreshMediaLinksThrottled(ChatMessage message) {
    if (!message.id) {
        co_return std::nullopt;
    }
    // Noted before the request: a failed one holds back the next attempt as well.
    if (!m_mediaLinksFetches.pass(*message.id, m_clock->now())) {
        co_return std::nullopt;
    }
    co_return co_await refreshMediaLinks(std::move(message));
}

QCoro::Task<ChatMessage> ChatRepository::ensureFreshMediaLinks(ChatMessage message) {
    const std::optional<Timestamp> expiry = message.earliestMediaExpiry();
    // The earliest expiry decides for the whole message. At 12:00:00 a link ending at 12:01:00 is
    // renewed and one ending at 12:01:01 is kept.
    if (!expiry || *expiry > Timestamp::fromDateTime(m_clock->now().addSecs(kFreshLinkMarginSeconds))) {
        co_return message;
    }
    // Gets a copy, so the old message is still there to return if the renewal fails.
    std::optional<ChatMessage> fresh = co_await refreshMediaLinks(message);
    co_return fresh ? std::move(*fresh) : std::move(message);
}

} // namespace ravolin
