#pragma once

#include "features/calls/call_enums.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace ravolin {

class AppLocalizations;
class ProviderContainer;
struct ChatRoom;
struct User;

// Why the direct room of a friend cannot call them, in words: a group or a room without
// a peer, a deleted account, a block by me or by them; none when it can.
std::optional<QString> callContactRefusal(const AppLocalizations& texts, const ChatRoom& room);

// Calls a friend from the calls tab: opens (or finds) our direct room, then places the
// call in it, unless a call is going on. A room that cannot call the friend (a group, a
// deleted account, a block either way) is refused with a toast in the error style on
// context, as is a room that does not open; nothing shows once context is gone.
QCoro::Task<> callContact(QWidget* context, ProviderContainer& container, User friendUser, CallKind kind);

} // namespace ravolin
