#pragma once

#include "features/calls/chat_call_action.h"

#include <QWidget>

namespace ravolin {

class AppLocalizations;
class DirectCallButtons;
class RvIconButton;
struct LiveGroupCall;

// Joins the live call: none (shown disabled) while a call of mine goes on or the call is
// full.
std::function<void()> joinGroupCallAction(const LiveGroupCall& live, const CallStartContext& context);

// The call buttons of a group room's header: the voice and video buttons that start the
// room's call while none is live, else "Join the group call" (key
// "groupCallJoinButton"), disabled while a call of mine goes on or the call is full.
// Empty without group calls or in a group I left.
class GroupCallButtons final : public QWidget {
    Q_OBJECT
public:
    explicit GroupCallButtons(QWidget* parent = nullptr);

    void setRoom(const AppLocalizations& texts, const ChatRoom& room, const CallStartContext& context);

    DirectCallButtons* start() const { return m_start; }
    RvIconButton* join() const { return m_join; }

private:
    DirectCallButtons* m_start;
    RvIconButton* m_join;
};

} // namespace ravolin
