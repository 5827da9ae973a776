#pragma once

#include "server/router.h"

namespace ravolin::testbackend {

class ChatRooms;
class ChatSocketHub;
class UsersArea;

// The chats REST protocol the chat repository reads:
//   GET  /v1/chats                      -> {rooms: [room]}
//   GET  /v1/chats/:id                  -> {room}
//   GET  /v1/chats/:id/messages?afterSeq=&limit=   -> {messages: [message]} (ascending seq)
//   GET  /v1/chats/:id/messages?beforeSeq=&limit=  -> the newest before, ascending
//   GET  /v1/chats/:id/messages?deletedSince=&limit= -> {messages: [{id, deletedAt}]}
//   POST /v1/chats/read-all
class ChatArea {
public:
    ChatArea(ChatRooms& rooms, ChatSocketHub& sockets, UsersArea& users);

    void addRoutes(Router& router);

private:
    BackendResponse messages(const BackendRequest& request, qint64 userId);
    qint64 memberRoom(const BackendRequest& request, qint64 userId);

    ChatRooms& m_rooms;
    ChatSocketHub& m_sockets;
    UsersArea& m_users;
};

} // namespace ravolin::testbackend
