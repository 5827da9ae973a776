/*
 * Makes an avatar that belongs to no room yet and fills it from a room later, so one widget can
 * serve several rooms in turn.
 */
#include "features/chat/ui/chat_avatar.h"

#include "core/ui/profile_avatar.h"
#include "features/chat/ui/chat_texts.h"

namespace ravolin {

ProfileAvatar* makeChatAvatar(std::shared_ptr<CachedImageLoader> mediaCache, qreal size, QWidget* parent) {
    auto* avatar = new ProfileAvatar(std::move(mediaCache), 0, QString(), size, parent);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    return avatar;
}

void showChatAvatar(ProfileAvatar& avatar, const AppLocalizations& texts, const ChatRoom& room, bool onlineDot) {
    const QString title = chatRoomTitle(texts, room);
    // A direct room without a peer falls back to the room's own id, title and photo.
    const bool direct = room.kind != ChatKind::group && room.peer;
    const std::optional<MediaLink>& photo = direct ? room.peer->avatar : room.avatar;
    avatar.setColorNumber(direct ? room.peer->id : room.id);
    avatar.setName(direct && room.peer->deleted ? QString() : title);
    avatar.setOnline(direct && onlineDot && room.peer->online);
    if (photo) {
        avatar.setPhotoLink(photo->id, QUrl(photo->url));
    } else {
        // Set even when empty, as a reused avatar could otherwise keep the photo of the room
        // before.
        avatar.setPhotoLink(QString(), QUrl());
    }
}

} // namespace ravolin
