#pragma once

#include "core/async/cancel_token.h"
#include "core/async/lifetime.h"
#include "core/state/provider_container.h"
#include "features/chat/records/chat_enums.h"
#include "features/people/people_api.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace ravolin {

// Blocks and unblocks on the server, then applies the change locally: the signed-in
// user's direct rooms with that person carry it (a block drops the messages still waiting
// to go to them), the blocked list reloads, and the person's posts leave the loaded post
// lists and later pages (a block) or may come back with the next load (an unblock). A failed request changes nothing
// locally; once the server took the change, a local step that fails is only logged.
class BlocksController {
public:
    explicit BlocksController(ProviderContainer& container) : m_container(container) {}

    QCoro::Task<> block(qint64 userId, std::optional<CancelToken> cancelToken);
    QCoro::Task<> unblock(qint64 userId, std::optional<CancelToken> cancelToken);

private:
    QCoro::Task<> applyBlockChange(qint64 userId, std::optional<BlockedBy> blocked, QCoro::Task<> call);

    ProviderContainer& m_container;
    // Last: cut before the other members go.
    Lifetime m_lifetime;
};

inline const Provider<std::shared_ptr<BlocksController>> blocksControllerProvider{
    [](Ref& ref) { return std::make_shared<BlocksController>(ref.container()); }, "blocksControllerProvider"};

// Asks "Block this person?"; true only for "Block".
QCoro::Task<bool> confirmBlock(QWidget* context);

// Blocks (after the question) or unblocks userId; false when the question was declined or
// the request failed (its text then shows in the window's snack bar, also after the
// screen went; a cancelled request shows nothing). A screen that goes before the question is answered ends it quietly
// (LifetimeEnded).
QCoro::Task<bool> setUserBlocked(QWidget* context, ProviderContainer& container, qint64 userId, bool block,
                                 std::optional<CancelToken> cancelToken);

} // namespace ravolin
