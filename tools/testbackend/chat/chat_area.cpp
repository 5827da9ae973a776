/*
 * Answers the REST calls on chats. Handlers are registered per method and path and wrapped in
 * requireUser, so they run with a known caller. Where the path names a room, the handler first
 * resolves it through readableRoom, memberRoom or managedGroup, which throw a BackendFailure if
 * the room does not exist or the caller lacks the right to it. Checks that can refuse a request
 * come before the writes, so a refused call leaves the stored chats unchanged. ChatRooms holds the
 * state, and group changes are then passed to ChatSocketHub as system lines.
 */
#include "chat/chat_area.h"

#include "chat/chat_rooms.h"
#include "chat/chat_socket_hub.h"
#include "media/media_area.h"
#include "users/users_area.h"

#include <QJsonArray>
#include <QSet>

namespace ravolin::testbackend {

namespace {

// Largest page a client may ask for.
constexpr int kMaxPage = 200;
// Page size when the client names none.
constexpr int kDefaultPage = 50;
// Most members of a group, its owner included.
constexpr qsizetype kMaxGroupMembers = 200;
// Most people added to a group in one request.
constexpr qsizetype kMaxAddedAtOnce = 100;
// Longest group name, in code points.
constexpr qsizetype kMaxGroupName = 100;

// Needs the parameter to be present: a missing one reads as empty text, which is no number and
// ends in a 400. Callers therefore ask hasQueryItem first. Negative values are refused too.
qint64 numberParameter(const BackendRequest& request, const QString& name) {
    bool ok = false;
    const qint64 value = request.query.queryItemValue(name).toLongLong(&ok);
    if (!ok || value < 0) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), name + QStringLiteral(" must be a number"));
    }
    return value;
}

// Takes JSON numbers only, so the string "7" is refused. JSON numbers arrive as doubles and the
// cast drops a fraction: 7.9 becomes 7.
qint64 numberIn(const QJsonValue& value, const QString& name) {
    if (!value.isDouble()) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), name + QStringLiteral(" must be a number"));
    }
    return static_cast<qint64>(value.toDouble());
}

// One element that is no number refuses the whole list. A missing key is not an array and is
// refused as well, while an empty list passes and is left to the caller to judge.
QList<qint64> numbersIn(const QJsonValue& value, const QString& name) {
    if (!value.isArray()) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), name + QStringLiteral(" must be a list of numbers"));
    }
    QList<qint64> numbers;
    for (const QJsonValue& element : value.toArray()) {
        numbers << numberIn(element, name);
    }
    return numbers;
}

// Unlike numberParameter this lets negative values through; they then match no member row and end
// in the caller's 404.
qint64 pathNumber(const BackendRequest& request, const QString& name) {
    bool ok = false;
    const qint64 value = request.params.value(name).toLongLong(&ok);
    if (!ok) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), name + QStringLiteral(" must be a number"));
    }
    return value;
}

// A group name of 1 to 100 code points once trimmed.
QString groupName(const QJsonValue& value) {
    const QString name = value.toString().trimmed();
    // Counted in code points, not in QString's UTF-16 units, so an emoji stored as a surrogate
    // pair counts as 1 and not 2. Trimming comes first, so a name of spaces has length 0 and is
    // refused.
    const qsizetype length = name.toUcs4().size();
    if (!value.isString() || length < 1 || length > kMaxGroupName) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("A group's name has 1 to 100 characters"));
    }
    return name;
}

// Never returns: the callers have no return after it and rely on the throw to stop the request.
void refuseGroup(const QString& message) {
    throw BackendFailure(400, QStringLiteral("INVALID_GROUP"), message);
}

int pageSize(const BackendRequest& request) {
    if (!request.query.hasQueryItem(QStringLiteral("limit"))) {
        return kDefaultPage;
    }
    // Out-of-range sizes are pulled into range, not refused: limit=0 gives 1 and limit=500 gives
    // 200, but limit=abc is still a 400. The clamp works on 64 bits before the cast, so a huge
    // number cannot wrap when narrowed to int.
    return static_cast<int>(std::clamp<qint64>(numberParameter(request, QStringLiteral("limit")), 1, kMaxPage));
}

} // namespace

// Keeps references only, so the five objects must outlive this one.
ChatArea::ChatArea(ChatRooms& rooms, ChatSocketHub& sockets, UsersArea& users, MediaArea& media, Clock& clock)
    : m_rooms(rooms), m_sockets(sockets), m_users(users), m_media(media), m_clock(clock) {}

// The handlers capture this, so the ChatArea must live as long as the router may call them. The
// presence lookup is copied into the handlers that build room JSON, because the local variable is
// gone by the time a request arrives.
void ChatArea::addRoutes(Router& router) {
    const auto online = [this](qint64 userId) { return m_sockets.isOnline(userId); };
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/chats"),
               m_users.requireUser([this, online](const BackendRequest&, const Caller& caller) {
                   QJsonArray rooms;
                   // The list also holds rooms the caller has left, since roomIdsOf does not
                   // filter on left_room; in those, myRole is null.
                   for (const qint64 roomId : m_rooms.roomIdsOf(caller.userId)) {
                       rooms.append(m_rooms.roomJson(roomId, caller.userId, online));
                   }
                   return BackendResponse::json(QJsonObject{{QStringLiteral("rooms"), rooms}});
               }));
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/chats/read-all"),
               m_users.requireUser([this](const BackendRequest&, const Caller& caller) {
                   m_rooms.markAllRead(caller.userId);
                   return BackendResponse::noContent();
               }));
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/chats/:id"),
               m_users.requireUser([this, online](const BackendRequest& request, const Caller& caller) {
                   // readableRoom and not memberRoom, so that someone who left can still open the
                   // room.
                   const qint64 roomId = readableRoom(request, caller.userId);
                   return BackendResponse::json(QJsonObject{{QStringLiteral("room"), m_rooms.roomJson(roomId, caller.userId, online)}});
               }));
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/chats/:id/messages"),
               m_users.requireUser([this](const BackendRequest& request, const Caller& caller) { return messages(request, caller.userId); }));
    addRoomOperations(router);
}

void ChatArea::addRoomOperations(Router& router) {
    // Adapts a member function to the router. The outer lambda may capture by reference because it
    // is used only during this call; the inner one outlives it and so copies the handler pointer.
    const auto route = [&](const char* method, const char* path, BackendResponse (ChatArea::*handler)(const BackendRequest&, qint64)) {
        router.add(QString::fromLatin1(method), QString::fromLatin1(path),
                   m_users.requireUser([this, handler](const BackendRequest& request, const Caller& caller) {
                       return (this->*handler)(request, caller.userId);
                   }));
    };
    route("POST", "/v1/chats/:id/media-urls", &ChatArea::mediaLinks);
    route("PATCH", "/v1/chats/:id", &ChatArea::changeGroup);
    route("PUT", "/v1/chats/:id/mute", &ChatArea::mute);
    route("POST", "/v1/chats/:id/messages/:mid/delete", &ChatArea::deleteMessage);
    route("GET", "/v1/chats/:id/messages/:mid/reads", &ChatArea::reads);
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/chats/direct"),
               m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   const qint64 userId = numberIn(request.jsonBody().value(QStringLiteral("userId")), QStringLiteral("userId"));
                   // Three cases share one 404: the caller's own id, an unknown id and a deleted
                   // account. Refusing the own id matters to directRoom, whose query needs two
                   // different users.
                   if (userId == caller.userId || !m_rooms.isReachableUser(userId)) {
                       throw BackendFailure(404, QStringLiteral("USER_NOT_FOUND"), QStringLiteral("No such user"));
                   }
                   // Asked before directRoom, which creates a room when there is none; a blocked
                   // pair must not get one by trying.
                   if (m_rooms.isBlockedBetween(caller.userId, userId)) {
                       throw BackendFailure(403, QStringLiteral("BLOCKED"), QStringLiteral("You can't message this person"));
                   }
                   return roomAnswer(m_rooms.directRoom(caller.userId, userId), caller.userId);
               }));
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/chats/groups"),
               m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   const QJsonObject body = request.jsonBody();
                   const QString name = groupName(body.value(QStringLiteral("name")));
                   QList<qint64> members;
                   // Reduces the list to different people other than the caller. With caller 1,
                   // memberIds [2, 2, 1, 3] becomes [2, 3]. A single unreachable id refuses the
                   // request before the group exists.
                   for (const qint64 id : numbersIn(body.value(QStringLiteral("memberIds")), QStringLiteral("memberIds"))) {
                       if (!m_rooms.isReachableUser(id)) {
                           throw BackendFailure(404, QStringLiteral("USER_NOT_FOUND"), QStringLiteral("No such user"));
                       }
                       if (id != caller.userId && !members.contains(id)) {
                           members << id;
                       }
                   }
                   // The list leaves out the owner, hence >= and not >: 199 others and the owner
                   // make 200 and pass, 200 others would make 201.
                   if (members.isEmpty() || members.size() >= kMaxGroupMembers) {
                       refuseGroup(QStringLiteral("A group has 2 to 200 different members"));
                   }
                   const qint64 roomId = m_rooms.createGroup(name, caller.userId, members);
                   const QJsonValue avatar = body.value(QStringLiteral("avatarId"));
                   // An avatar that cannot be attached is skipped and the group is created without
                   // it. changeGroup, in contrast, answers such an id with INVALID_MEDIA.
                   if (avatar.isString() && m_media.isAttachable(avatar.toString(), caller.userId)) {
                       m_rooms.setAvatar(roomId, avatar.toString());
                   }
                   m_sockets.postSystemLine(roomId, caller.userId, QStringLiteral("created"), {});
                   return roomAnswer(roomId, caller.userId);
               }));
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/chats/:id/members"),
               m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   const qint64 roomId = managedGroup(request, caller.userId);
                   const QList<qint64> users = numbersIn(request.jsonBody().value(QStringLiteral("userIds")), QStringLiteral("userIds"));
                   // Checks the ids as sent, including those of present members, so one
                   // unreachable person refuses the call and nobody is added.
                   if (std::any_of(users.begin(), users.end(), [&](qint64 id) { return !m_rooms.isReachableUser(id); })) {
                       throw BackendFailure(404, QStringLiteral("USER_NOT_FOUND"), QStringLiteral("No such user"));
                   }
                   // memberIds leaves out people who left, so a former member counts as new here
                   // and is brought back by addMembers. With members [1, 2] and userIds [2, 3, 3],
                   // only 3 is added.
                   const QList<qint64> members = m_rooms.memberIds(roomId);
                   QList<qint64> added;
                   for (const qint64 userId : users) {
                       if (!members.contains(userId) && !added.contains(userId)) {
                           added << userId;
                       }
                   }
                   // Both limits look at the people really added, not at the length of the
                   // request. A group of 150 takes 50 more to reach 200; with 51 nobody is added.
                   if (added.size() > kMaxAddedAtOnce || members.size() + added.size() > kMaxGroupMembers) {
                       refuseGroup(QStringLiteral("Too many members"));
                   }
                   // If everyone named is already in the group, the call still succeeds but posts
                   // no system line.
                   if (!added.isEmpty()) {
                       m_rooms.addMembers(roomId, added);
                       m_sockets.postSystemLine(roomId, caller.userId, QStringLiteral("added"), added);
                   }
                   return roomAnswer(roomId, caller.userId);
               }));
    router.add(QStringLiteral("DELETE"), QStringLiteral("/v1/chats/:id/members/:userId"),
               m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   const qint64 roomId = managedGroup(request, caller.userId);
                   const qint64 userId = pathNumber(request, QStringLiteral("userId"));
                   const std::optional<QString> role = m_rooms.roleOf(roomId, userId);
                   // roleOf is empty for strangers and for people who already left. Callers cannot
                   // remove themselves here; leaving has its own route, which also passes on the
                   // ownership.
                   if (!role || userId == caller.userId) {
                       throw BackendFailure(404, QStringLiteral("NOT_A_MEMBER"), QStringLiteral("Not a member who can be removed"));
                   }
                   // Only the owner removes an admin; nobody removes the owner.
                   if (role == QStringLiteral("OWNER") ||
                       (role == QStringLiteral("ADMIN") && m_rooms.roleOf(roomId, caller.userId) != QStringLiteral("OWNER"))) {
                       throw BackendFailure(403, QStringLiteral("FORBIDDEN"), QStringLiteral("Not allowed in this group"));
                   }
                   // The row is marked as left before the line is posted, so memberIds and roleOf
                   // no longer count this user while the hub works.
                   m_rooms.removeMember(roomId, userId);
                   m_sockets.postSystemLine(roomId, caller.userId, QStringLiteral("removed"), {userId}, {userId});
                   return roomAnswer(roomId, caller.userId);
               }));
    for (const char* method : {"PUT", "DELETE"}) {
        // Going through QByteArray compares the text; == on two const char pointers would compare
        // addresses. The result is captured by value, so each of the two handlers keeps its own
        // setting.
        const bool grant = QByteArray(method) == "PUT";
        router.add(QString::fromLatin1(method), QStringLiteral("/v1/chats/:id/admins/:userId"),
                   m_users.requireUser([this, grant](const BackendRequest& request, const Caller& caller) {
                       // The true asks for the owner: admins get a 403 and cannot appoint or
                       // dismiss other admins.
                       const qint64 roomId = managedGroup(request, caller.userId, true);
                       const qint64 userId = pathNumber(request, QStringLiteral("userId"));
                       const std::optional<QString> role = m_rooms.roleOf(roomId, userId);
                       // The owner's role cannot be changed here. As the caller is the owner, this
                       // also stops them from demoting themselves and leaving the group with no
                       // owner.
                       if (!role || role == QStringLiteral("OWNER")) {
                           throw BackendFailure(404, QStringLiteral("NOT_A_MEMBER"), QStringLiteral("Not a member who can change"));
                       }
                       const QString newRole = grant ? QStringLiteral("ADMIN") : QStringLiteral("MEMBER");
                       // Repeating a PUT or DELETE changes nothing and posts no second line; it
                       // just answers with the room.
                       if (role != newRole) {
                           m_rooms.setRole(roomId, userId, newRole);
                           m_sockets.postSystemLine(roomId, caller.userId, grant ? QStringLiteral("admin") : QStringLiteral("unadmin"),
                                                    {userId});
                       }
                       return roomAnswer(roomId, caller.userId);
                   }));
    }
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/chats/:id/leave"),
               m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   const qint64 roomId = memberRoom(request, caller.userId);
                   if (!m_rooms.isGroup(roomId)) {
                       throw BackendFailure(400, QStringLiteral("NOT_A_GROUP"), QStringLiteral("Only groups can be left"));
                   }
                   // Must be read before removeMember: roleOf ignores rows marked as left, so
                   // afterwards it would be empty and handOver would never run.
                   const bool owner = m_rooms.roleOf(roomId, caller.userId) == QStringLiteral("OWNER");
                   m_rooms.removeMember(roomId, caller.userId);
                   m_sockets.postSystemLine(roomId, caller.userId, QStringLiteral("left"), {}, {caller.userId});
                   // Runs after the removal, so that the leaver is no longer in memberIds and
                   // cannot be chosen as the new owner.
                   if (owner) {
                       handOver(roomId);
                   }
                   // The leaver is no longer a member, yet roomJson still answers: it checks no
                   // membership and shows them a null myRole.
                   return roomAnswer(roomId, caller.userId);
               }));
}

// Gives the group to its first admin in member order, or to its first member if it has no admin.
// With members 4, 7 and 9 of whom 7 and 9 are admins, 7 becomes the owner; with no admin it is 4.
// When the last member has left there is nobody to choose and the group stays without an owner.
void ChatArea::handOver(qint64 roomId) {
    const QList<qint64> members = m_rooms.memberIds(roomId);
    if (members.isEmpty()) {
        return;
    }
    const auto admin = std::find_if(members.begin(), members.end(),
                                    [&](qint64 userId) { return m_rooms.roleOf(roomId, userId) == QStringLiteral("ADMIN"); });
    const qint64 heir = admin != members.end() ? *admin : members.front();
    m_rooms.setRole(roomId, heir, QStringLiteral("OWNER"));
    m_sockets.postSystemLine(roomId, heir, QStringLiteral("owner"), {});
}

// Builds the room for one viewer: role, unread count, mute and block state depend on viewerId, so
// the answer must not be reused for another user.
BackendResponse ChatArea::roomAnswer(qint64 roomId, qint64 viewerId) {
    const auto online = [this](qint64 userId) { return m_sockets.isOnline(userId); };
    return BackendResponse::json(QJsonObject{{QStringLiteral("room"), m_rooms.roomJson(roomId, viewerId, online)}});
}

qint64 ChatArea::managedGroup(const BackendRequest& request, qint64 userId, bool ownerOnly) {
    const qint64 roomId = memberRoom(request, userId);
    const std::optional<QString> role = m_rooms.roleOf(roomId, userId);
    // Asked before the role, so that a direct chat gets NOT_A_GROUP. Its two people are stored as
    // MEMBER and would otherwise fail the role check with a misleading 403.
    if (!m_rooms.isGroup(roomId)) {
        throw BackendFailure(400, QStringLiteral("NOT_A_GROUP"), QStringLiteral("Not a group"));
    }
    if (role != QStringLiteral("OWNER") && (ownerOnly || role != QStringLiteral("ADMIN"))) {
        throw BackendFailure(403, QStringLiteral("FORBIDDEN"), QStringLiteral("Not allowed in this group"));
    }
    return roomId;
}

StoredChatMessage ChatArea::roomMessage(const BackendRequest& request, qint64 roomId) {
    // The search is bound to roomId, so a message id from another room is a 404. Deleted messages
    // are still found, since their rows stay.
    const std::optional<StoredChatMessage> message = m_rooms.messageById(roomId, request.params.value(QStringLiteral("mid")));
    if (!message) {
        throw BackendFailure(404, QStringLiteral("MESSAGE_NOT_FOUND"), QStringLiteral("No such message"));
    }
    return *message;
}

BackendResponse ChatArea::mediaLinks(const BackendRequest& request, qint64 userId) {
    const qint64 roomId = memberRoom(request, userId);
    QSet<QString> wanted;
    for (const QJsonValue& id : request.jsonBody().value(QStringLiteral("ids")).toArray()) {
        wanted.insert(id.toString());
    }
    // Only attachments of this room's messages: a member learns no other media.
    QJsonArray media;
    // Reading the messages renders their attachments anew, which is where the fresh links come
    // from. remove() succeeds once per id, so an attachment used in two messages is listed once.
    // Ids not found are left out without an error, and the order is that of the messages, not of
    // the request.
    for (const StoredChatMessage& message : m_rooms.allMessages(roomId)) {
        for (const QJsonValue& item : message.media) {
            if (wanted.remove(item.toObject().value(QStringLiteral("id")).toString())) {
                media.append(item);
            }
        }
    }
    return BackendResponse::json(QJsonObject{{QStringLiteral("media"), media}});
}

BackendResponse ChatArea::changeGroup(const BackendRequest& request, qint64 userId) {
    const qint64 roomId = managedGroup(request, userId);
    const QJsonObject body = request.jsonBody();
    // Name and avatar are both checked before either is written, so a good name sent with a bad
    // avatar changes nothing. A name is validated only if its key is present, which lets a request
    // change the avatar alone.
    const std::optional<QString> name =
        body.contains(QStringLiteral("name")) ? std::optional<QString>(groupName(body.value(QStringLiteral("name")))) : std::nullopt;
    const QJsonValue avatar = body.value(QStringLiteral("avatarId"));
    if (avatar.isString() && !m_media.isAttachable(avatar.toString(), userId)) {
        throw BackendFailure(400, QStringLiteral("INVALID_MEDIA"), QStringLiteral("No such photo"));
    }
    if (name) {
        m_rooms.setName(roomId, *name);
        m_sockets.postSystemLine(roomId, userId, QStringLiteral("renamed"), {});
    }
    // Tests for the key and not the value: an absent avatarId keeps the photo, while null, or
    // anything else that is no string, clears it. A request with both fields posts two lines,
    // "renamed" and then "photo".
    if (body.contains(QStringLiteral("avatarId"))) {
        m_rooms.setAvatar(roomId, avatar.isString() ? std::optional<QString>(avatar.toString()) : std::nullopt);
        m_sockets.postSystemLine(roomId, userId, QStringLiteral("photo"), {});
    }
    return roomAnswer(roomId, userId);
}

BackendResponse ChatArea::mute(const BackendRequest& request, qint64 userId) {
    const qint64 roomId = memberRoom(request, userId);
    const QJsonValue until = request.jsonBody().value(QStringLiteral("until"));
    // Stays empty for null, which ends the mute. Times are computed from the server's clock in
    // UTC: "8h" sent at 10:00 gives 18:00. "forever" is stored as that word, so readers of
    // mutedUntil must expect a word as well as a time.
    std::optional<QString> end;
    if (until == QJsonValue(QStringLiteral("8h"))) {
        end = m_clock.now().toUTC().addSecs(8 * 3600).toString(Qt::ISODateWithMs);
    } else if (until == QJsonValue(QStringLiteral("1w"))) {
        end = m_clock.now().toUTC().addDays(7).toString(Qt::ISODateWithMs);
    } else if (until == QJsonValue(QStringLiteral("forever"))) {
        end = QStringLiteral("forever");
    } else if (!until.isNull()) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("until must be 8h, 1w, forever or null"));
    }
    m_rooms.setMutedUntil(roomId, userId, end);
    return BackendResponse::json(QJsonObject{{QStringLiteral("mutedUntil"), end ? QJsonValue(*end) : QJsonValue(QJsonValue::Null)}});
}

BackendResponse ChatArea::deleteMessage(const BackendRequest& request, qint64 userId) {
    const qint64 roomId = memberRoom(request, userId);
    const StoredChatMessage message = roomMessage(request, roomId);
    const std::optional<QString> role = m_rooms.roleOf(roomId, userId);
    // The isGroup test limits this right to groups; in a direct chat people can delete only what
    // they sent. memberRoom has already turned away those who left, even for their own messages.
    const bool manager = m_rooms.isGroup(roomId) && (role == QStringLiteral("OWNER") || role == QStringLiteral("ADMIN"));
    if (message.senderId != userId && !manager) {
        throw BackendFailure(403, QStringLiteral("FORBIDDEN"), QStringLiteral("Not your message"));
    }
    m_sockets.deleteMessage(roomId, message.id);
    return BackendResponse::noContent();
}

BackendResponse ChatArea::reads(const BackendRequest& request, qint64 userId) {
    const qint64 roomId = memberRoom(request, userId);
    QJsonArray reads;
    // A null readAt means that the row holds no reading time.
    for (const ChatRead& read : m_rooms.readsOf(roomId, roomMessage(request, roomId))) {
        reads.append(QJsonObject{{QStringLiteral("userId"), read.userId},
                                 {QStringLiteral("readAt"), read.readAt ? QJsonValue(*read.readAt) : QJsonValue(QJsonValue::Null)}});
    }
    return BackendResponse::json(QJsonObject{{QStringLiteral("reads"), reads}});
}

// An id that is no number gets the same 404 as an unknown room. Only the two reading routes, for a
// room and for its messages, use this check.
qint64 ChatArea::readableRoom(const BackendRequest& request, qint64 userId) {
    bool ok = false;
    const qint64 roomId = request.params.value(QStringLiteral("id")).toLongLong(&ok);
    if (!ok || !m_rooms.exists(roomId)) {
        throw BackendFailure(404, QStringLiteral("CHAT_NOT_FOUND"), QStringLiteral("No such chat"));
    }
    if (!m_rooms.hasMembership(roomId, userId)) {
        throw BackendFailure(403, QStringLiteral("NOT_A_MEMBER"), QStringLiteral("Not a member of this chat"));
    }
    return roomId;
}

// Stricter than readableRoom: isMember ignores rows marked as left, so a former member gets a 403.
qint64 ChatArea::memberRoom(const BackendRequest& request, qint64 userId) {
    bool ok = false;
    const qint64 roomId = request.params.value(QStringLiteral("id")).toLongLong(&ok);
    if (!ok || !m_rooms.exists(roomId)) {
        throw BackendFailure(404, QStringLiteral("CHAT_NOT_FOUND"), QStringLiteral("No such chat"));
    }
    if (!m_rooms.isMember(roomId, userId)) {
        throw BackendFailure(403, QStringLiteral("NOT_A_MEMBER"), QStringLiteral("Not a member of this chat"));
    }
    return roomId;
}

BackendResponse ChatArea::messages(const BackendRequest& request, qint64 userId) {
    const qint64 roomId = readableRoom(request, userId);
    const int limit = pageSize(request);
    QJsonArray page;
    // deletedSince wins over beforeSeq, and beforeSeq over afterSeq, if several are sent. The
    // value is fully decoded because it is compared as text with stored times, and an escaped
    // colon (%3A) would not match them.
    if (request.query.hasQueryItem(QStringLiteral("deletedSince"))) {
        for (const DeletedChatMessage& deleted :
             m_rooms.deletedSince(roomId, request.query.queryItemValue(QStringLiteral("deletedSince"), QUrl::FullyDecoded), limit)) {
            page.append(QJsonObject{{QStringLiteral("id"), deleted.id}, {QStringLiteral("deletedAt"), deleted.deletedAt}});
        }
        return BackendResponse::json(QJsonObject{{QStringLiteral("messages"), page}});
    }
    // Both cursors exclude the given number. With messages 1 to 120 and a limit of 50, afterSeq=50
    // and beforeSeq=101 both give 51 to 100. Without a cursor it starts after 0, and so at the
    // oldest message, as numbering begins at 1.
    const QList<StoredChatMessage> messages =
        request.query.hasQueryItem(QStringLiteral("beforeSeq"))
            ? m_rooms.messagesBefore(roomId, numberParameter(request, QStringLiteral("beforeSeq")), limit)
            : m_rooms.messagesAfter(roomId,
                                    request.query.hasQueryItem(QStringLiteral("afterSeq"))
                                        ? numberParameter(request, QStringLiteral("afterSeq"))
                                        : 0,
                                    limit);
    for (const StoredChatMessage& message : messages) {
        page.append(message.toJson());
    }
    return BackendResponse::json(QJsonObject{{QStringLiteral("messages"), page}});
}

} // namespace ravolin::testbackend
