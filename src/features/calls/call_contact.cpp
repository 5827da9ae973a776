/*
 * Places a call to a friend by way of their direct chat room. callContact() opens the room, has
 * callContactRefusal() judge it, and hands the peer and the room id to the call controller. It
 * asks for an active call both before and after the room opens, as it is suspended in between.
 */
#include "features/calls/call_contact.h"

#include "core/async/object_lifetime.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/state/provider_container.h"
#include "core/ui/snack_bar_host.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_peer_lookup.h"
#include "features/calls/call_providers.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/people/user.h"

namespace ravolin {

namespace {

QString pick(const AppLocalizations& texts, const QString& english, const QString& mongolian) {
    return isMongolian(texts) ? mongolian : english;
}

} // namespace

std::optional<QString> callContactRefusal(const AppLocalizations& texts, const ChatRoom& room) {
    if (room.kind == ChatKind::group || !room.peer) {
        return pick(texts, QStringLiteral("This person can't be called"), QStringLiteral("Энэ хүн рүү залгах боломжгүй"));
    }
    if (room.peer->deleted) {
        return pick(texts, QStringLiteral("This person deleted their account"), QStringLiteral("Энэ хэрэглэгч бүртгэлээ устгасан"));
    }
    if (room.blocked == BlockedBy::me) {
        return pick(texts, QStringLiteral("You blocked this person"), QStringLiteral("Та энэ хүнийг блоклосон"));
    }
    if (room.blocked == BlockedBy::them) {
        return pick(texts, QStringLiteral("You can't message this person"), QStringLiteral("Энэ хүнд мессеж илгээх боломжгүй"));
    }
    return std::nullopt;
}

QCoro::Task<> callContact(QWidget* context, ProviderContainer& container, User friendUser, CallKind kind) {
    const std::shared_ptr<CallController> calls = container.read(callControllerProvider);
    const std::shared_ptr<ChatRepository> repository = container.read(chatRepositoryProvider);
    if (!calls || !repository || container.read(callActiveProvider)) {
        co_return;
    }
    const Lifetime& screen = lifetimeOf(context);
    std::optional<ChatRoom> room;
    try {
        room = co_await screen.guard(repository->openDirectChat(friendUser.id));
    } catch (const LifetimeEnded&) {
        // Passed on before the catch-all can take it: that one uses context, which no longer
        // exists here.
        throw;
    } catch (...) {
        // A failure without a text for the user ends the attempt with no toast.
        if (const std::optional<QString> text = errorMessage(appLocalizationsOf(context), std::current_exception())) {
            showToast(context, *text, true);
        }
        co_return;
    }
    if (const std::optional<QString> refusal = callContactRefusal(appLocalizationsOf(context), *room)) {
        showToast(context, *refusal, true);
        co_return;
    }
    // A call may have begun while the room opened.
    if (container.read(callActiveProvider)) {
        co_return;
    }
    // friendUser only served to find the room; the peer of the call is taken from the room itself.
    co_await calls->startCall(kind, callPeerOf(*room->peer), room->id);
}

} // namespace ravolin
