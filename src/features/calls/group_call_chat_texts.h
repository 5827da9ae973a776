#pragma once

#include "features/calls/call_enums.h"

#include <QString>

namespace ravolin {

class AppLocalizations;

// The fixed texts of a group room's live call in the chat screens.
enum class GroupChatCallText { joinGroupCall, inThisCall, returnToCall, join, callFull, liveCallOn };

QString groupChatCallText(const AppLocalizations& texts, GroupChatCallText which);

// "Group call · 3 people" (a video call's "Group video call · ..."): the live call's kind
// and how many take part.
QString groupCallBannerTitle(const AppLocalizations& texts, CallKind kind, qint64 participants);

} // namespace ravolin
