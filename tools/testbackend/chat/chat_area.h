#pragma once

#include "core/async/clock.h"
#include "server/router.h"

namespace ravolin::testbackend {

class ChatRooms;
class ChatSocketHub;
class MediaArea;
class UsersArea;
struct StoredChatMessage;

// The chats REST protocol the chat repository reads:
//   GET  /v1/chats                      -> {rooms: [room]}
//   GET  /v1/chats/:id                  -> {room}
//   GET  /v1/chats/:id/messages?afterSeq=&limit=   -> {messages: [message]} (ascending seq)
//   GET  /v1/chats/:id/messages?beforeSeq=&limit=  -> the newest before, ascending
//   GET  /v1/chats/:id/messages?deletedSince=&limit= -> {messages: [{id, deletedAt}]}, from
//                                        deletedSince on (included), in deletion order
//   POST /v1/chats/read-all
//   POST /v1/chats/:id/media-urls        {ids} -> {media: [attachment]} with fresh links
//   POST /v1/chats/direct                {userId} -> {room}
//   POST /v1/chats/groups                {name, memberIds, avatarId?} -> {room}
//   PATCH /v1/chats/:id                  {name} or {avatarId: id | null} -> {room} (owner, admin)
//   POST /v1/chats/:id/members           {userIds} -> {room} (owner, admin)
//   DELETE /v1/chats/:id/members/:userId -> {room} (owner, admin)
//   PUT, DELETE /v1/chats/:id/admins/:userId -> {room} (owner)
//   POST /v1/chats/:id/leave             -> {room} as the one who left sees it
//   PUT  /v1/chats/:id/mute              {until: "8h" | "1w" | "forever" | null} -> {mutedUntil}
//   POST /v1/chats/:id/messages/:mid/delete (the sender, or an owner or admin of a group)
//   GET  /v1/chats/:id/messages/:mid/reads -> {reads: [{userId, readAt}]}
class ChatArea {
public:
    ChatArea(ChatRooms& rooms, ChatSocketHub& sockets, UsersArea& users, MediaArea& media, Clock& clock);

    void addRoutes(Router& router);

private:
    void addRoomOperations(Router& router);
    BackendResponse messages(const BackendRequest& request, qint64 userId);
    BackendResponse mediaLinks(const BackendRequest& request, qint64 userId);
    BackendResponse changeGroup(const BackendRequest& request, qint64 userId);
    BackendResponse mute(const BackendRequest& request, qint64 userId);
    BackendResponse deleteMessage(const BackendRequest& request, qint64 userId);
    BackendResponse reads(const BackendRequest& request, qint64 userId);
    qint64 memberRoom(const BackendRequest& request, qint64 userId);
    // A room the user is or was a member of: its history stays readable after leaving.
    qint64 readableRoom(const BackendRequest& request, qint64 userId);
    // A group of which the user is an owner (or, unless ownerOnly, an admin).
    qint64 managedGroup(const BackendRequest& request, qint64 userId, bool ownerOnly = false);
    StoredChatMessage roomMessage(const BackendRequest& request, qint64 roomId);
    BackendResponse roomAnswer(qint64 roomId, qint64 viewerId);

    ChatRooms& m_rooms;
    ChatSocketHub& m_sockets;
    UsersArea& m_users;
    MediaArea& m_media;
    Clock& m_clock;
};

} // namespace ravolin::testbackend
