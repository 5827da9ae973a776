/*
 * Ties the room menu's mute, block and report entries to the calls that carry them out. Each entry
 * starts its work through detach and returns without waiting for it, handing on the caller's
 * cancel token.
 */
#include "features/chat/ui/room_menu_wiring.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/state/provider_container.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/group_sheets.h"
#include "features/people/blocks_controller.h"
#include "features/people/report_sheet.h"

namespace ravolin {

RoomMenuActions chatRoomMenuActions(ProviderContainer& container) {
    // The lambdas copy this pointer and are kept by the caller, so the container must outlive the
    // returned actions.
    ProviderContainer* app = &container;
    RoomMenuActions actions;
    actions.mute = [app](QWidget* screen, const ChatRoom& room, const CancelToken& token) {
        // The clock is read when the entry is used, not when the menu is wired.
        detach(showMuteChatSheet(screen, app->read(chatRepositoryProvider), room, token, app->read(clockProvider)->now()),
               QStringLiteral("chat mute not changed"));
    };
    actions.setBlocked = [app](QWidget* screen, const ChatRoom& room, bool block, const CancelToken& token) {
        // A room without a peer has nobody to block, so the entry does nothing.
        if (room.peer) {
            detach(setUserBlocked(screen, *app, room.peer->id, block, token), QStringLiteral("chat peer block not changed"));
        }
    };
    actions.report = [app](QWidget* screen, const ChatRoom& room, const CancelToken& token) {
        detach(reportChatPeer(screen, *app, room, std::nullopt, std::nullopt, token), QStringLiteral("chat peer not reported"));
    };
    return actions;
}

} // namespace ravolin
