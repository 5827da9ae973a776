#pragma once

#include "features/calls/chat_call_action.h"

#include <QWidget>

namespace ravolin {

class AppLocalizations;
class RvIconButton;

// The voice and video buttons of a direct room's header (keys "voiceCall" and
// "videoCall"): they call the room's peer, and show disabled while the room offers no
// call or a call is going on.
class DirectCallButtons final : public QWidget {
    Q_OBJECT
public:
    explicit DirectCallButtons(QWidget* parent = nullptr);

    void setRoom(const AppLocalizations& texts, const ChatRoom& room, const CallStartContext& context);

    RvIconButton* voice() const { return m_voice; }
    RvIconButton* video() const { return m_video; }

private:
    RvIconButton* m_voice;
    RvIconButton* m_video;
};

} // namespace ravolin
