#pragma once

#include "core/async/cancel_token.h"
#include "core/ui/modal_sheet.h"
#include "features/chat/data/chat_room.h"

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>
#include <memory>
#include <optional>

namespace ravolin {

class ChatRepository;

// The mute choices of a room, in order: "mute8h" ("8h"), "muteWeek" ("1w"),
// "muteForever" ("forever"), and for a room muted at now "unmute" (the empty text).
QList<SheetEntry> muteChoices(const QWidget* context, const ChatRoom& room, const QDateTime& now);

// Asks how long to mute the room and sends the choice ("unmute": none); a failure is told
// in a snack bar (a cancelled request tells nothing).
QCoro::Task<> showMuteChatSheet(QWidget* context, std::shared_ptr<ChatRepository> repository, ChatRoom room,
                                CancelToken cancelToken, QDateTime now);

// Asks for a group's new name ("renameField", "saveName"); the trimmed text, or none when
// cancelled. The text is not checked here.
QCoro::Task<std::optional<QString>> showRenameGroupDialog(QWidget* anchor, QString currentName);

} // namespace ravolin
