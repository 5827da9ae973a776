#pragma once

#include "features/chat/data/chat_room.h"

#include <memory>

class QWidget;

namespace ravolin {

class AppLocalizations;
class CachedImageLoader;
class ProfileAvatar;

// A room's avatar: the peer's in a direct room (no name when the peer is deleted), else
// the room's own, with the peer's online dot when asked for.
ProfileAvatar* makeChatAvatar(std::shared_ptr<CachedImageLoader> mediaCache, qreal size, QWidget* parent = nullptr);
void showChatAvatar(ProfileAvatar& avatar, const AppLocalizations& texts, const ChatRoom& room, bool onlineDot);

} // namespace ravolin
