#pragma once

#include "features/calls/direct_call_view.h"

class QScrollArea;

namespace ravolin {

class CallControls;
class CallMediaSession;
class CallPeerHalo;
class CallPeerHeader;
class CallPeerTitle;
class CallScreenBackdrop;
class CallVideoView;

// The screen of a one-to-one call in every phase but ringing here (key "callScreen").
// A voice call, and a video call before it connects, shows the peer's halo and name with
// the status or the clock over the controls; a connected video call shows the peer's
// video over the whole screen with the name at the top; the ended view shows the peer
// with the reason, without controls (key "callEndedContent"). The user's own camera
// shows in the corner while it is on.
class DirectCallScreen final : public DirectCallView {
    Q_OBJECT
public:
    // Above the peer's header; above the title over video; below the controls.
    static constexpr int kHeaderTop = 58;
    static constexpr int kVideoTitleTop = 24;
    static constexpr int kBottomSpace = 32;
    // The local preview's size, corner radius and margin from the end edge and the top.
    static constexpr QSize kPreviewSize{104, 152};
    static constexpr int kPreviewRadius = 16;
    static constexpr int kPreviewMargin = 16;
    // Kept clear on the title's end side while the preview shows beside it.
    static constexpr int kPreviewClearance = 120;

    DirectCallScreen(std::shared_ptr<CallController> controller, QWidget* parent);

    CallVideoView* remoteVideo() const { return m_remote; }
    CallVideoView* localPreview() const { return m_preview; }

protected:
    void rebuild() override;

private:
    class Scrim;

    void layOutStage();

    QWidget* m_stage;
    CallScreenBackdrop* m_backdrop;
    CallVideoView* m_remote;
    CallPeerHalo* m_remoteHalo;
    Scrim* m_scrim;
    QWidget* m_live;
    QWidget* m_videoTitleBox;
    CallPeerTitle* m_videoTitle;
    QWidget* m_videoGap;
    QScrollArea* m_headerArea;
    CallPeerHeader* m_header;
    CallControls* m_controls;
    QWidget* m_ended;
    CallPeerHeader* m_endedHeader;
    CallVideoView* m_preview;
};

} // namespace ravolin
