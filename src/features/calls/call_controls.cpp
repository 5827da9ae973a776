/*
 * Builds the row of call buttons and keeps them in step with the call controller. The constructor
 * creates the buttons as children of this widget, binds their presses to the controller and ends
 * with a first refresh(). A press only starts work in the controller and changes nothing here;
 * icons, labels and colours follow when refresh() reads the controller again. Nothing in this
 * class listens to the controller, so refresh() has to be called after a change.
 */
#include "features/calls/call_controls.h"

#include "core/async/detach.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/brand_colors.h"
#include "features/calls/call_control_button.h"
#include "features/calls/call_controller.h"
#include "features/calls/centered_wrap_layout.h"

namespace ravolin {

CallControls::CallControls(std::shared_ptr<CallController> controller, QWidget* parent)
    : QWidget(parent),
      m_controller(std::move(controller)),
      m_mute(new CallControlButton(CallIcon::microphone, QString(), this)),
      m_speaker(new CallControlButton(CallIcon::speakerQuiet, QString(), this)),
      m_camera(new CallControlButton(CallIcon::videoCamera, QString(), this)),
      m_switchCamera(new CallControlButton(CallIcon::cameraSwitch, QString(), this)),
      m_hangUp(new CallControlButton(CallIcon::hangUp, QString(), this)) {
    m_mute->setObjectName(QStringLiteral("callMute"));
    m_speaker->setObjectName(QStringLiteral("callSpeaker"));
    m_camera->setObjectName(QStringLiteral("callCamera"));
    m_switchCamera->setObjectName(QStringLiteral("callSwitchCamera"));
    m_hangUp->setObjectName(QStringLiteral("callHangup"));
    // The actions capture this plain pointer instead of a shared one; m_controller holds the
    // object for as long as the widget lives.
    CallController* calls = m_controller.get();
    m_mute->setAction([calls] { detach(calls->toggleMute(), QStringLiteral("call: mute")); });
    m_speaker->setAction([calls] { detach(calls->toggleSpeaker(), QStringLiteral("call: speaker")); });
    m_camera->setAction([calls] { detach(calls->toggleCamera(), QStringLiteral("call: camera")); });
    m_hangUp->setAction([calls] { detach(calls->hangUp(), QStringLiteral("call: hang-up")); });
    auto* layout = new CenteredWrapLayout(kSpacing, kRowSpacing, this);
    // The order here is the order in the layout. m_switchCamera has no action yet: refresh() gives
    // it one or takes it away.
    for (CallControlButton* button : {m_mute, m_speaker, m_camera, m_switchCamera, m_hangUp}) {
        layout->addWidget(button);
    }
    refresh();
}

void CallControls::refresh() {
    const CallController& call = *m_controller;
    const bool video = call.kind() == CallKind::video;
    m_mute->setCallIcon(call.muted() ? CallIcon::microphoneOff : CallIcon::microphone);
    m_mute->setLabel(call.muted() ? localizedText(this, QStringLiteral("Unmute"), QStringLiteral("Дуутай болгох"))
                                  : localizedText(this, QStringLiteral("Mute"), QStringLiteral("Дуугүй болгох")));
    m_mute->setActive(call.muted());

    m_speaker->setCallIcon(call.speakerOn() ? CallIcon::speakerLoud : CallIcon::speakerQuiet);
    m_speaker->setLabel(localizedText(this, QStringLiteral("Speaker"), QStringLiteral("Чанга яригч")));
    m_speaker->setActive(call.speakerOn());
    m_speaker->setToggled(call.speakerOn());

    m_camera->setVisible(video);
    m_camera->setCallIcon(call.cameraOn() ? CallIcon::videoCamera : CallIcon::videoCameraOff);
    m_camera->setLabel(call.cameraOn() ? localizedText(this, QStringLiteral("Turn the camera off"), QStringLiteral("Камер унтраах"))
                                       : localizedText(this, QStringLiteral("Turn the camera on"), QStringLiteral("Камер асаах")));
    // Active marks a camera that is off, just as it marks a muted microphone above; the speaker is
    // the other way round and is active while on.
    m_camera->setActive(!call.cameraOn());

    m_switchCamera->setVisible(video);
    m_switchCamera->setLabel(localizedText(this, QStringLiteral("Switch camera"), QStringLiteral("Камер солих")));
    CallController* calls = m_controller.get();
    // Set anew on each refresh: with the camera off, the button of a video call stays visible but
    // gets an empty function, which replaces the action it had while the camera was on.
    m_switchCamera->setAction(call.cameraOn() ? std::function<void()>([calls] {
        detach(calls->switchCamera(), QStringLiteral("call: camera switch"));
    })
                                              : std::function<void()>());

    const BrandColors& brand = BrandColors::of(this);
    m_hangUp->setLabel(localizedText(this, QStringLiteral("End call"), QStringLiteral("Таслах")));
    m_hangUp->setColors(brand.declineFill, brand.onDecline);
}

} // namespace ravolin
