#pragma once

#include "features/calls/call_enums.h"

#include <QString>
#include <optional>

namespace ravolin {

class AppLocalizations;

// The view the call overlay lays over the app.
enum class CallOverlayView { none, directIncoming, directCall, groupIncoming, groupCall };

// What the overlay takes of the one-to-one and the group call controllers; a phase of
// none stands for a controller that is absent (signed out).
struct CallOverlayInputs {
    std::optional<CallPhase> directPhase;
    CallKind directKind = CallKind::voice;
    QString callerName;
    std::optional<GroupCallPhase> groupPhase;
    bool groupScreenHidden = false;
    CallKind groupKind = CallKind::voice;
    // The group room's name as stored, and who started the call; empty when not known.
    QString groupRoomName;
    QString groupStarterName;
    // The app shows ringing calls itself; otherwise the system's call UI does.
    bool ownIncoming = false;
    // The window's top inset (a status area); the desktop has none.
    int topInset = 0;
};

struct CallOverlayChoice {
    CallOverlayView view = CallOverlayView::none;
    // The bar that brings a hidden group call screen back, and its height with the inset.
    bool showBar = false;
    int barHeight = 0;
    // What assistive technologies are told when a ringing call's view comes up; empty
    // for any other view.
    QString announcement;

    bool showing() const { return view != CallOverlayView::none; }
    bool operator==(const CallOverlayChoice&) const = default;
};

// The return bar's own height, below the window's top inset.
inline constexpr int kReturnBarHeight = 48;

// The one-to-one call wins whenever it is not idle; a group call shows otherwise: its
// ringing view when the app shows ringing calls, its screen unless hidden, and its ended
// view even when hidden. A hidden group call in progress leaves the return bar.
CallOverlayChoice chooseCallOverlay(const CallOverlayInputs& inputs, const AppLocalizations& texts);

} // namespace ravolin
