#pragma once

#include "server/router.h"

namespace ravolin::testbackend {

class ChatRooms;
class ChatSocketHub;

// The chat part of the control interface, for scripts:
//   POST /_control/chat/rooms             {kind: "DIRECT" | "GROUP", memberIds, name?} -> {id}
//   GET  /_control/chat/rooms/:id/messages -> {messages: [message]} (every message, ascending)
//   POST /_control/chat/messages          {roomId, senderId, text} -> the message event
//   POST /_control/chat/messages/delete   {roomId, messageId}
//   POST /_control/chat/typing            {roomId, userId}
//   POST /_control/chat/frames            {userId, frame}: the frame as it is, to the user's sockets
//   POST /_control/chat/faults            {handshakes?, readyDelayMs?, refuseWith?, skipMessages?, reorderNext?,
//                                          loseSends?, refuseSends?, refuseCode?, delayAcks?, ackDelayMs?}
//   POST /_control/chat/sockets/drop      cuts every chat socket without a close frame
//   POST /_control/chat/sockets/close     {code}: closes every chat socket with code
class ChatControlArea {
public:
    ChatControlArea(ChatRooms& rooms, ChatSocketHub& sockets);

    void addRoutes(Router& router);

private:
    BackendResponse addRoom(const BackendRequest& request);
    BackendResponse setFaults(const BackendRequest& request);

    ChatRooms& m_rooms;
    ChatSocketHub& m_sockets;
};

} // namespace ravolin::testbackend
