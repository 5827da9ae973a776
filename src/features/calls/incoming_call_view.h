#pragma once

#include "features/calls/direct_call_view.h"

namespace ravolin {

class CallControlButton;
class CallPeerHeader;

// The app's own view of a ringing one-to-one call (key "incomingCall"): the caller with
// "Video call" or "Voice call" over Decline and Accept.
class IncomingCallView final : public DirectCallView {
    Q_OBJECT
public:
    // Above the content, below the buttons.
    static constexpr int kTopSpace = 58;
    static constexpr int kBottomSpace = 40;

    IncomingCallView(std::shared_ptr<CallController> controller, QWidget* parent);

protected:
    void rebuild() override;

private:
    CallPeerHeader* m_header;
    CallControlButton* m_decline;
    CallControlButton* m_accept;
};

} // namespace ravolin
