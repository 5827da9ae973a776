/*
 * Blocks and unblocks people on the server, then brings the app's own data in line: the chat
 * store, the blocked list and the posts. setUserBlocked is the entry for widgets: it confirms a
 * block, then runs the controller through a helper that tells the user of a failure. Both
 * directions share applyBlockChange, which changes nothing locally until the request has
 * succeeded.
 */
#include "features/people/blocks_controller.h"

#include "core/async/object_lifetime.h"
#include "core/async/outcome_of.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/failure_snack.h"
#include "core/ui/modal_sheet.h"
#include "core/util/log.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/feed/post_sync.h"

namespace ravolin {

using namespace Qt::StringLiterals;

QCoro::Task<> BlocksController::block(qint64 userId, std::optional<CancelToken> cancelToken) {
    // The cancel token goes to the request alone, so it does not reach the local updates that
    // follow.
    co_await applyBlockChange(userId, BlockedBy::me, m_container.read(blocksApiProvider)->block(userId, std::move(cancelToken)));
}

QCoro::Task<> BlocksController::unblock(qint64 userId, std::optional<CancelToken> cancelToken) {
    // No value means not blocked; applyBlockChange passes it to the chats and takes the unhide
    // branch for it.
    co_await applyBlockChange(userId, std::nullopt, m_container.read(blocksApiProvider)->unblock(userId, std::move(cancelToken)));
}

QCoro::Task<> BlocksController::applyBlockChange(qint64 userId, std::optional<BlockedBy> blocked, QCoro::Task<> call) {
    // A failed request throws out of here, so chats, list and posts stay as they were and the
    // caller gets the failure.
    co_await m_lifetime.guard(std::move(call));
    // The server took the change: a chat store that fails to follow must not make it look
    // undone, nor keep the blocked list from reloading.
    ProviderContainer& container = m_container;
    // outcomeOf turns an exception into a value that can be looked at, so the steps below run
    // either way. Without a chat repository there is nothing to update, which counts as success.
    const Outcome chats = co_await m_lifetime.guard(outcomeOf([&container, userId, blocked]() -> QCoro::Task<> {
        if (const std::shared_ptr<ChatRepository> repository = container.read(chatRepositoryProvider)) {
            co_await repository->setPeerBlocked(userId, blocked);
        }
    }));
    if (chats.failure) {
        logFailure(u"blocks: chats not updated"_s, chats.failure);
    }
    m_container.invalidate(blockedUsersProvider);
    const std::shared_ptr<PostSync> posts = m_container.read(postSyncProvider);
    // Tests whether a value is present, not which one it is.
    if (blocked) {
        posts->hideAuthor(userId);
    } else {
        posts->unhideAuthor(userId);
    }
}

QCoro::Task<bool> confirmBlock(QWidget* context) {
    co_return co_await showConfirmDialog(
        context, ConfirmDialog{.title = localizedText(context, u"Block this person?"_s, u"Энэ хүнийг блоклох уу?"_s),
                               .text = localizedText(context,
                                                     u"Neither of you will be able to message the other, and they won't find you by email. "
                                                     u"Your old messages stay."_s,
                                                     u"Та хоёр бие биедээ мессеж бичих боломжгүй болж, тэр таныг имэйлээр хайж олохгүй. "
                                                     u"Хуучин мессежүүд хэвээр үлдэнэ."_s),
                               .cancelText = localizedText(context, u"Cancel"_s, u"Болих"_s),
                               .confirmText = localizedText(context, u"Block"_s, u"Блоклох"_s),
                               .cancelKey = u"cancelBlock"_s,
                               .confirmKey = u"confirmBlock"_s,
                               .dangerous = true});
}

QCoro::Task<bool> setUserBlocked(QWidget* context, ProviderContainer& container, qint64 userId, bool block,
                                 std::optional<CancelToken> cancelToken) {
    // Only a block is confirmed: for an unblock the condition stops at its first half and no
    // dialog opens. A refusal returns false before the controller is read, so nothing is sent. The
    // wait is tied to the widget's lifetime because context is used again below.
    if (block && !co_await lifetimeOf(context).guard(confirmBlock(context))) {
        co_return false;
    }
    const std::shared_ptr<BlocksController> controller = container.read(blocksControllerProvider);
    // The lambda holds its own share of the controller, so it does not depend on the provider
    // keeping it. The choice of direction is made inside, so the request starts only when the
    // helper calls it.
    co_return co_await runTellingFailure(context, [controller, userId, block, cancelToken] {
        return block ? controller->block(userId, cancelToken) : controller->unblock(userId, cancelToken);
    });
}

} // namespace ravolin
