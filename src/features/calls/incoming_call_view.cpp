/*
 * Lays out the ringing call's screen once and refills it from the call controller's state on each
 * rebuild. The constructor places the header and the two buttons without texts, and rebuild()
 * supplies peer, status, labels, colours and icon. Button presses go straight to the controller as
 * detached tasks, so the view itself keeps no call state.
 */
#include "features/calls/incoming_call_view.h"

#include "core/async/detach.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/brand_colors.h"
#include "features/calls/call_control_button.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_peer_avatar.h"
#include "features/calls/call_screen_parts.h"
#include "features/calls/call_texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ravolin {

IncomingCallView::IncomingCallView(std::shared_ptr<CallController> controller, QWidget* parent)
    : DirectCallView(std::move(controller), parent),
      m_header(new CallPeerHeader),
      m_decline(new CallControlButton(CallIcon::hangUp, QString())),
      m_accept(new CallControlButton(CallIcon::handset, QString())) {
    setObjectName(QStringLiteral("incomingCall"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, kTopSpace, 0, kBottomSpace);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(m_header);
    // Spare height is split 1 to 2 around the header: of 300 pixels, 100 go above it and 200
    // between it and the buttons.
    column->addStretch(2);
    column->addLayout(spreadButtons(m_decline, m_accept));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CallScreenBackdrop(content, true));

    m_decline->setObjectName(QStringLiteral("callDecline"));
    m_accept->setObjectName(QStringLiteral("callAccept"));
    // The constructor's parameter hides the accessor of the same name and was given away with
    // std::move above, hence this->.
    CallController* calls = this->controller().get();
    m_decline->setAction([calls] { detach(calls->decline(), QStringLiteral("call: decline")); });
    m_accept->setAction([calls] { detach(calls->answer(), QStringLiteral("call: answer")); });
    // Comes last because rebuild() uses the header and both buttons.
    rebuildNow();
}

void IncomingCallView::rebuild() {
    const CallController& call = *controller();
    const BrandColors& brand = BrandColors::of(this);
    m_header->halo()->setPeer(call.peer(), callPeerAvatarImage(container(), call.peer()));
    m_header->title()->setPeer(call.peer());
    // Texts need a localizations scope around the widget. Without one the labels stay as they are,
    // at first empty, while peer, colours and icon are still set.
    if (LocalizationsScope::find(this)) {
        m_header->title()->setStatus(callStatusText(appLocalizationsOf(this), call.phase(), call.kind(), call.problem(),
                                                    call.endReason()),
                                     std::nullopt);
        m_decline->setLabel(localizedText(this, QStringLiteral("Decline"), QStringLiteral("Татгалзах")));
        m_accept->setLabel(localizedText(this, QStringLiteral("Accept"), QStringLiteral("Хариулах")));
    }
    m_decline->setColors(brand.declineFill, brand.onDecline);
    m_accept->setColors(brand.acceptFill, brand.onAccept);
    m_accept->setCallIcon(call.kind() == CallKind::video ? CallIcon::videoCamera : CallIcon::handset);
}

} // namespace ravolin
