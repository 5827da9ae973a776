#pragma once

#include "core/async/cancel_token.h"
#include "core/state/provider_container.h"
#include "features/chat/records/chat_enums.h"
#include "features/people/people_api.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace ravolin {

// Mirrors a block the server accepted in the local chats: the direct rooms with that
// person carry it, and blocking drops the messages still waiting to go to them.
using ChatBlockMirror = std::function<QCoro::Task<>(qint64 userId, std::optional<BlockedBy> blocked)>;

inline const Provider<ChatBlockMirror> chatBlockMirrorProvider{
    [](Ref&) -> ChatBlockMirror { return [](qint64, std::optional<BlockedBy>) -> QCoro::Task<> { co_return; }; },
    "chatBlockMirrorProvider"};

// Blocks and unblocks on the server, then applies the change locally: chats first, then
// the blocked list reloads. A failed request changes nothing locally.
class BlocksController {
public:
    explicit BlocksController(ProviderContainer& container) : m_container(container) {}

    QCoro::Task<> block(qint64 userId, std::optional<CancelToken> cancelToken);
    QCoro::Task<> unblock(qint64 userId, std::optional<CancelToken> cancelToken);

private:
    QCoro::Task<> applyBlockChange(qint64 userId, std::optional<BlockedBy> blocked, QCoro::Task<> call);

    ProviderContainer& m_container;
};

inline const Provider<std::shared_ptr<BlocksController>> blocksControllerProvider{
    [](Ref& ref) { return std::make_shared<BlocksController>(ref.container()); }, "blocksControllerProvider"};

// Asks "Block this person?"; true only for "Block".
QCoro::Task<bool> confirmBlock(QWidget* context);

// Blocks (after the question) or unblocks userId; false when the question was declined or
// the request failed (its text then shows in the window's snack bar, also after the
// screen went). A screen that goes before the question is answered ends it quietly
// (LifetimeEnded).
QCoro::Task<bool> setUserBlocked(QWidget* context, ProviderContainer& container, qint64 userId, bool block,
                                 std::optional<CancelToken> cancelToken);

} // namespace ravolin
