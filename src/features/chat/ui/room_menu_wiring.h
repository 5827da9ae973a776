#pragma once

#include "features/chat/ui/chat_room_parts.h"

namespace ravolin {

class ProviderContainer;

// The room menu's entries as the features give them: muting with its sheet, blocking and
// reporting with the people screens. Each reads what it needs from container when used.
RoomMenuActions chatRoomMenuActions(ProviderContainer& container);

} // namespace ravolin
