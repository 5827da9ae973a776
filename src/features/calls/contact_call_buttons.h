#pragma once

#include "features/calls/call_enums.h"
#include "features/people/user.h"

#include <QWidget>
#include <functional>

namespace ravolin {

class AppLocalizations;
class RvIconButton;

// The voice and video buttons of a friend in the calls tab and the new-call sheet (keys
// "callContact-" and "videoContact-" with the user id): labelled with the call's kind,
// after the friend's name and " · " when there is one; they run the call only while
// there is a call controller and no call is going on.
class ContactCallButtons final : public QWidget {
    Q_OBJECT
public:
    using Call = std::function<void(const User& friendUser, CallKind kind)>;

    ContactCallButtons(const User& friendUser, Call call, QWidget* parent = nullptr);

    void setState(const AppLocalizations& texts, const User& friendUser, bool canCall);

    RvIconButton* voice() const { return m_voice; }
    RvIconButton* video() const { return m_video; }

private:
    User m_friend;
    Call m_call;
    RvIconButton* m_voice;
    RvIconButton* m_video;
};

} // namespace ravolin
