/*
 * Turns chat peers into call peers. callPeerIn scans the rooms in order and hands the first match
 * to callPeerOf; rooms without a peer are skipped, and no match gives nullopt.
 */
#include "features/calls/call_peer_lookup.h"

namespace ravolin {

CallPeer callPeerOf(const ChatPeer& peer) {
    return CallPeer{peer.id, peer.displayName, peer.avatar ? std::optional<QString>(peer.avatar->url) : std::nullopt, peer.deleted};
}

std::optional<CallPeer> callPeerIn(const QList<ChatRoom>& rooms, qint64 roomId, qint64 userId) {
    for (const ChatRoom& room : rooms) {
        if (room.id == roomId && room.peer && room.peer->id == userId) {
            return callPeerOf(*room.peer);
        }
    }
    return std::nullopt;
}

} // namespace ravolin
