/*
 * Keeps the host's call view and return bar in step with the calls. A rebuild fetches the
 * controllers, follow() swaps the connections to their changed signals, and apply() turns their
 * state into a choice and passes only the differences to the host. A changed signal goes straight
 * to apply(), without a rebuild. m_choice remembers what was last handed over, so it must be reset
 * whenever a view or bar is taken down outside apply().
 */
#include "features/calls/call_overlay.h"

#include "core/l10n/localizations_scope.h"
#include "features/calls/accessible_navigation.h"
#include "features/calls/call_overlay_host.h"
#include "features/calls/call_providers.h"
#include "features/calls/direct_call_screen.h"
#include "features/calls/group_call_overlay_source.h"
#include "features/calls/incoming_call_view.h"

namespace ravolin {

CallOverlay::CallOverlay(CallOverlayHost& host) : ConsumerWidget(&host), m_host(host) {
    setObjectName(QStringLiteral("callOverlay"));
    hide();
    rebuildNow();
}

CallOverlay::~CallOverlay() {
    // The host goes with this overlay: only the calls are let go.
    for (const auto& connection : m_changes) {
        QObject::disconnect(connection);
    }
}

void CallOverlay::setSignedIn(bool signedIn) {
    if (signedIn != m_signedIn) {
        m_signedIn = signedIn;
        requestRebuild();
    }
}

void CallOverlay::rebuild() {
    std::shared_ptr<CallController> direct;
    std::shared_ptr<GroupCallOverlaySource> group;
    if (m_signedIn) {
        // Signed out, both pointers stay null and follow() lets the old calls go.
        direct = watch(callControllerProvider);
        group = watch(groupCallOverlaySourceProvider);
    }
    const bool accessible = watch(accessibleNavigationProvider);
    if (direct) {
        direct->setAccessibleNavigation(accessible);
    }
    if (group) {
        group->setAccessibleNavigation(accessible);
    }
    m_systemUi = direct || group ? watch(systemCallUiProvider) : nullptr;
    // follow() must come first: it clears what belonged to replaced controllers from m_choice,
    // which apply() then compares with.
    follow(std::move(direct), std::move(group));
    apply();
}

void CallOverlay::follow(std::shared_ptr<CallController> direct, std::shared_ptr<GroupCallOverlaySource> group) {
    if (direct == m_direct && group == m_group) {
        return;
    }
    for (const auto& connection : std::exchange(m_changes, {})) {
        QObject::disconnect(connection);
    }
    // Views of calls that are gone go with them.
    const bool directGone = direct != m_direct;
    const bool groupGone = group != m_group;
    m_direct = std::move(direct);
    m_group = std::move(group);
    if (m_direct) {
        m_changes << connect(m_direct.get(), &CallController::changed, this, [this] { apply(); });
    }
    if (m_group) {
        m_changes << connect(m_group.get(), &GroupCallOverlaySource::changed, this, [this] { apply(); });
    }
    const CallOverlayView shown = m_choice.view;
    const bool directView = shown == CallOverlayView::directIncoming || shown == CallOverlayView::directCall;
    const bool groupView = shown == CallOverlayView::groupIncoming || shown == CallOverlayView::groupCall;
    // Resetting the view makes apply() see a difference even if the new controller calls for the
    // same one. With directCall shown and the controller replaced, the view goes to none here,
    // then back to directCall, and a screen for the new controller is made.
    if ((directGone && directView) || (groupGone && groupView)) {
        m_choice.view = CallOverlayView::none;
        m_host.setCallView(nullptr);
    }
    if (groupGone && m_choice.showBar) {
        m_choice.showBar = false;
        m_host.setReturnBar(nullptr, 0);
    }
}

void CallOverlay::apply() {
    CallOverlayInputs inputs;
    if (m_direct) {
        inputs.directPhase = m_direct->phase();
        inputs.directKind = m_direct->kind();
        inputs.callerName = m_direct->peer() ? m_direct->peer()->displayName.value_or(QString()) : QString();
    }
    if (m_group) {
        inputs.groupPhase = m_group->phase();
        inputs.groupScreenHidden = m_group->screenHidden();
        inputs.groupKind = m_group->kind();
        inputs.groupRoomName = m_group->roomName();
        inputs.groupStarterName = m_group->starterName();
    }
    inputs.ownIncoming = m_systemUi && m_systemUi->appShowsIncomingCalls();
    const CallOverlayChoice next = chooseCallOverlay(inputs, appLocalizationsOf(&m_host));
    // Stored before the host is called, so an apply() triggered meanwhile compares with the new
    // choice.
    const CallOverlayChoice previous = std::exchange(m_choice, next);
    if (next.view != previous.view) {
        // The announcement goes out only with a new view; a caller name that changes while the
        // view stays is not announced again.
        m_host.setCallView(makeView(next.view), next.announcement);
    }
    if (next.showBar != previous.showBar || next.barHeight != previous.barHeight) {
        m_host.setReturnBar(next.showBar ? m_group->createReturnBar(&m_host) : nullptr, next.barHeight);
    }
}

// A view is chosen only from a phase that its controller supplied, so the pointer used in each
// case is set.
QWidget* CallOverlay::makeView(CallOverlayView view) {
    switch (view) {
    case CallOverlayView::directIncoming: return new IncomingCallView(m_direct, &m_host);
    case CallOverlayView::directCall: return new DirectCallScreen(m_direct, &m_host);
    case CallOverlayView::groupIncoming: return m_group->createIncomingView(&m_host);
    case CallOverlayView::groupCall: return m_group->createCallView(&m_host);
    case CallOverlayView::none: break;
    }
    return nullptr;
}

} // namespace ravolin
