#pragma once

#include "features/calls/call_peer.h"
#include "features/chat/data/chat_room.h"

#include <QList>
#include <functional>
#include <optional>

namespace ravolin {

// Finds the peer of a direct room: room id and user id to the call's other party.
using CallPeerLookup = std::function<std::optional<CallPeer>(qint64 roomId, qint64 userId)>;

// A direct room's peer as a call's other party.
CallPeer callPeerOf(const ChatPeer& peer);

// The first room of rooms with that id whose peer is that user, as a call peer.
std::optional<CallPeer> callPeerIn(const QList<ChatRoom>& rooms, qint64 roomId, qint64 userId);

} // namespace ravolin
