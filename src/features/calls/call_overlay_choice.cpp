/*
 * Turns a snapshot of both calls into the view, return bar and announcement to show, keeping no
 * state. The view is settled first, since the bar depends on nothing being shown and the
 * announcement on which ringing view was picked.
 */
#include "features/calls/call_overlay_choice.h"

#include "features/calls/call_texts.h"

namespace ravolin {

namespace {

CallOverlayView viewOf(const CallOverlayInputs& inputs) {
    const CallPhase direct = inputs.directPhase.value_or(CallPhase::idle);
    if (direct == CallPhase::incoming) {
        // This returns even when the result is none, so a ringing one-to-one call left to the
        // system also keeps a group call's view away.
        return inputs.ownIncoming ? CallOverlayView::directIncoming : CallOverlayView::none;
    }
    if (direct != CallPhase::idle) {
        return CallOverlayView::directCall;
    }
    switch (inputs.groupPhase.value_or(GroupCallPhase::idle)) {
    case GroupCallPhase::incoming: return inputs.ownIncoming ? CallOverlayView::groupIncoming : CallOverlayView::none;
    case GroupCallPhase::joining:
    case GroupCallPhase::inCall: return inputs.groupScreenHidden ? CallOverlayView::none : CallOverlayView::groupCall;
    case GroupCallPhase::ended: return CallOverlayView::groupCall;
    case GroupCallPhase::idle: break;
    }
    return CallOverlayView::none;
}

} // namespace

CallOverlayChoice chooseCallOverlay(const CallOverlayInputs& inputs, const AppLocalizations& texts) {
    CallOverlayChoice choice;
    choice.view = viewOf(inputs);
    choice.showBar = !choice.showing() && inputs.groupPhase == GroupCallPhase::inCall && inputs.groupScreenHidden;
    // With an inset of 24 the height is 24 + 48 = 72; without a bar it is 0.
    choice.barHeight = choice.showBar ? inputs.topInset + kReturnBarHeight : 0;
    if (choice.view == CallOverlayView::directIncoming) {
        choice.announcement = directRingAnnouncement(texts, inputs.callerName, inputs.directKind);
    } else if (choice.view == CallOverlayView::groupIncoming) {
        choice.announcement = groupRingAnnouncement(texts, inputs.groupRoomName, inputs.groupStarterName, inputs.groupKind);
    }
    return choice;
}

} // namespace ravolin
